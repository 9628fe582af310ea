/*
 * Builds a JSON document from one evaluation of a gauge's chain. The constructor picks the drums
 * out of the session's chain and loads their bitmaps; each call then walks the evaluated elements
 * in order and adds what a window or second image makes of their values. The session is held by
 * reference and must outlive the object. Its variables are read at the time of the call, so they
 * must still be the ones the values were evaluated from, or the document mixes two states.
 */
#include "host/cli/evaluation_json.h"

#include <charconv>

#include "host/draw/placement.h"  // iconBitmap

namespace host::cli {

std::string numberText(double value)
{
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room. to_chars writes no terminator, hence the string is built from the end pointer.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

json variablesJson(const Variables& variables)
{
    // Starts as an object so that an empty set of variables prints as {} and not as null.
    json all = json::object();
    for (const auto& [varId, value] : variables.all())
        all[std::to_string(varId)] = value;
    return all;
}

namespace {

json inputJson(const GaugeSession& session, const InputValue& value)
{
    const Input& input = *value.input;
    json entry = {{"name", input.name()}, {"varId", input.var->varId},
                  {"variable", session.services.variables.get(input.var->varId)},
                  {"transform", input.transform == nullptr
                                    ? json(nullptr)
                                    : json(session.module.image().rva(reinterpret_cast<const void*>(input.transform)))},
                  {"result", value.result}};
    // "scale" and "range" appear just for the kinds that use them, so a reader must test for the
    // key.
    if (input.kind == InputKind::Scaled)
        entry["scale"] = input.scale;
    if (input.kind == InputKind::Ranged)
        entry["range"] = {input.minValue, input.maxValue};
    entry["value"] = value.value;
    return entry;
}

// "partly" when some window rows fall beyond the strip (those are not drawn), "wholly"
// when none frames a strip row (the value lies far outside the drum's range), else null.
json beyondStrip(const StripWindow& window)
{
    // Rows count from 0. With a strip of 100 rows, a window over rows -5 to 14 is "partly" beyond
    // it and one over rows 100 to 119 is "wholly", as 100 > 99. The negated test also sends a NaN
    // row to "wholly", since comparisons with NaN are false.
    const double lastStripRow = window.stripHeight - 1;
    if (!(window.lastRow() >= 0 && window.firstRow() <= lastStripRow))
        return "wholly";
    if (window.firstRow() < 0 || window.lastRow() > lastStripRow)
        return "partly";
    return nullptr;
}

// The strips and windows of the chain's drums.
std::vector<std::uint32_t> drumBitmaps(const std::vector<Element>& chain)
{
    // Selects by the same Companion::Window test as the document's window entry, so the bitmaps
    // which stripWindow needs are in the set. An id that two drums draw is listed twice.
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

EvaluationDocument::EvaluationDocument(const GaugeSession& session)
    : session_(session), drums_(session.module, drumBitmaps(session.records.chain))
{
}

json EvaluationDocument::operator()(const ChainValues& evaluated) const
{
    const GaugeSession& session = session_;
    json elements = json::array();
    for (const ElementValues& values : evaluated) {
        const Element& element = *values.element;
        const KindEntry& kind = kindOf(*element.head);
        json entry = {{"position", element.position}, {"kind", kind.name},
                      {"bitmapId", element.head->bitmapId}, {"inputs", json::array()}};
        for (const InputValue& value : values.inputs)
            entry["inputs"].push_back(inputJson(session, value));
        // What the companion picture makes of the values: the strip rows a window shows, the image chosen.
        if (kind.companion == Companion::Window) {
            const StripWindow window = stripWindow(drums_, element, values.value(InputSlot::Y));
            entry["window"] = {{"offset", window.offset}, {"firstRow", window.firstRow()},
                               {"lastRow", window.lastRow()}, {"stripHeight", window.stripHeight},
                               {"windowHeight", window.windowHeight},
                               {"beyondStrip", beyondStrip(window)}};
        }
        if (kind.companion == Companion::SecondImage) {
            const unsigned shown = iconBitmap(element.head->bitmapId, values.value(InputSlot::Image));
            entry["shows"] = shown == IconHidden ? json(nullptr) : json(shown);
        }
        elements.push_back(entry);
    }
    return {{"variables", variablesJson(session.services.variables)}, {"elements", elements}};
}

}  // namespace host::cli
