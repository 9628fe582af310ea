// The evaluation printed as text, in the order of its JSON document.
#include "host/inspect/evaluation.h"

#include <cstdio>
#include <sstream>

#include "host/pe/text.h"

namespace host {

namespace {

// Two decimals, because a window can stop between two rows.
std::string rowText(double row)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", row);
    return text;
}

// One line per input: a variable 45 holding 55, with no transform and a scale of 2, reads
// "variable 45 = 55, no transform -> 55, times 2 = 110". For a ranged input only the bounds follow
// the result; windowText quotes the value itself when the window leaves the strip.
void inputText(std::ostream& out, const EvaluatedInput& evaluated)
{
    const Input& input = *evaluated.input;
    out << "      " << input.name() << ": variable " << input.var->varId << " = " << numberText(evaluated.variable)
        << ", " << (evaluated.transform ? "transform +" + hex(*evaluated.transform) : std::string("no transform"))
        << " -> " << numberText(evaluated.result);
    if (input.kind == InputKind::Scaled)
        out << ", times " << numberText(input.scale) << " = " << numberText(evaluated.value);
    if (input.kind == InputKind::Ranged)
        out << ", range " << numberText(input.minValue) << " to " << numberText(input.maxValue);
    out << "\n";
}

void windowText(std::ostream& out, const EvaluatedElement& element)
{
    const StripWindow& window = *element.window;
    // This general wording stays when the element has no Y input or one that is not ranged, since
    // there are then no bounds to quote.
    std::string outside = "its value lies outside the drum's range";
    const EvaluatedInput* y = element.inputIn(InputSlot::Y);
    if (y != nullptr && y->input->kind == InputKind::Ranged)
        outside = "the value " + numberText(y->value) + " lies outside the drum's range " +
                  numberText(y->input->minValue) + " to " + numberText(y->input->maxValue);
    // Wholly also covers rows that are not numbers, so this line gives only the strip's height and
    // returns before the row numbers are printed.
    if (element.beyond == BeyondStrip::Wholly) {
        out << "      window beyond the strip of " << window.stripHeight << " rows, nothing shown: " << outside
            << "\n";
        return;
    }
    out << "      window shows strip rows " << rowText(window.firstRow()) << " to " << rowText(window.lastRow())
        << " of " << window.stripHeight;
    if (element.beyond == BeyondStrip::Partly)
        out << ", partly beyond the strip (rows beyond it are not drawn): " << outside;
    out << "\n";
}

}  // namespace

std::string evaluationText(const ChainEvaluation& evaluation)
{
    std::ostringstream out;
    out << "Variables:";
    for (const auto& [varId, value] : evaluation.variables)
        out << " " << varId << "=" << numberText(value);
    out << "\n";
    for (const EvaluatedElement& element : evaluation.elements) {
        // An element without inputs says so on its own line; its window or bitmap may still
        // follow.
        out << "  " << element.element->position << ". " << element.kind->name << ", bitmap "
            << element.element->head->bitmapId << (element.inputs.empty() ? ": no inputs\n" : "\n");
        for (const EvaluatedInput& input : element.inputs)
            inputText(out, input);
        if (element.window)
            windowText(out, element);
        // IconHidden is a marker and not a bitmap number, so it is tested before the number is
        // printed.
        if (element.shows) {
            out << "      shows "
                << (*element.shows == IconHidden ? std::string("nothing (image number neither 0 nor 1)")
                                                 : "bitmap " + std::to_string(*element.shows))
                << "\n";
        }
    }
    return out.str();
}

}  // namespace host
