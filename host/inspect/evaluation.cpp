/*
 * Turns one evaluation of a hosted gauge's chain into records ready to be printed. The constructor
 * decodes the drum bitmaps, and each later call joins the evaluated inputs with the host's
 * variables, then works out the rows a drum's window frames or the bitmap a two-state image
 * selects. The records keep pointers to the elements and inputs behind the values, so those must
 * outlive them.
 */
#include "host/inspect/evaluation.h"

namespace host {

namespace {

BeyondStrip beyondStrip(const StripWindow& window)
{
    const double lastStripRow = window.stripHeight - 1;
    // The negated test makes a NaN row, which fails every comparison, count as Wholly. For a strip
    // of 100 rows the last is 99: a window on rows 95 to 104 is Partly beyond it, one on 100 to
    // 109 Wholly.
    if (!(window.lastRow() >= 0 && window.firstRow() <= lastStripRow))
        return BeyondStrip::Wholly;
    if (window.firstRow() < 0 || window.lastRow() > lastStripRow)
        return BeyondStrip::Partly;
    return BeyondStrip::No;
}

// The strips and windows of the chain's drums.
std::vector<std::uint32_t> drumBitmaps(const std::vector<Element>& chain)
{
    std::vector<std::uint32_t> ids;
    for (const Element& element : chain) {
        if (kindOf(*element.head).companion == Companion::Window) {
            for (std::uint32_t id : bitmapsDrawnBy(element))
                ids.push_back(id);
        }
    }
    return ids;
}

}  // namespace

const EvaluatedInput* EvaluatedElement::inputIn(InputSlot slot) const
{
    for (const EvaluatedInput& input : inputs) {
        if (input.input->slot == slot)
            return &input;
    }
    return nullptr;
}

EvaluationReader::EvaluationReader(const HostedGauge& hosted)
    : hosted_(hosted), drums_(hosted.module, drumBitmaps(hosted.records.chain))
{
}

ChainEvaluation EvaluationReader::operator()(const ChainValues& evaluated) const
{
    const Variables& variables = hosted_.services.variables;
    ChainEvaluation evaluation{variables.all(), {}};
    evaluation.elements.reserve(evaluated.size());
    for (const ElementValues& values : evaluated) {
        const Element& element = *values.element;
        EvaluatedElement& entry = evaluation.elements.emplace_back();
        entry.element = &element;
        entry.kind = &kindOf(*element.head);
        entry.inputs.reserve(values.inputs.size());
        for (const InputValue& value : values.inputs) {
            const Input& input = *value.input;
            EvaluatedInput& read = entry.inputs.emplace_back();
            read.input = &input;
            // Read from the host now, not taken from the evaluated values, so it belongs to the
            // result only while the variables have not changed since the evaluation.
            read.variable = variables.get(input.var->varId);
            if (input.transform != nullptr)
                read.transform = hosted_.module.image().rva(reinterpret_cast<const void*>(input.transform));
            read.result = value.result;
            read.value = value.value;
        }
        if (entry.kind->companion == Companion::Window) {
            entry.window = stripWindow(drums_, element, values.value(InputSlot::Y));
            entry.beyond = beyondStrip(*entry.window);
        }
        if (entry.kind->companion == Companion::SecondImage)
            entry.shows = iconBitmap(element.head->bitmapId, values.value(InputSlot::Image));
    }
    return evaluation;
}

}  // namespace host
