// The evaluation printed as JSON; offsets are numbers from the image base.
#include "host/inspect/evaluation.h"

#include <charconv>

namespace host {

using json = nlohmann::ordered_json;

namespace {

// The keys every input has come first, then the scale or range its kind adds, and the value last,
// so the order follows the calculation.
json inputJson(const EvaluatedInput& evaluated)
{
    const Input& input = *evaluated.input;
    json entry = {{"name", input.name()}, {"varId", input.var->varId}, {"variable", evaluated.variable},
                  {"transform", evaluated.transform ? json(*evaluated.transform) : json(nullptr)},
                  {"result", evaluated.result}};
    if (input.kind == InputKind::Scaled)
        entry["scale"] = input.scale;
    if (input.kind == InputKind::Ranged)
        entry["range"] = {input.minValue, input.maxValue};
    entry["value"] = evaluated.value;
    return entry;
}

json beyondJson(BeyondStrip beyond)
{
    switch (beyond) {
    case BeyondStrip::Partly: return "partly";
    case BeyondStrip::Wholly: return "wholly";
    // No becomes null, so the key is present for every window.
    default: return nullptr;
    }
}

}  // namespace

std::string numberText(double value)
{
    // The shortest form of a double takes at most 24 characters, so 32 are enough. to_chars writes
    // no terminating zero, which is why the string is built up to the end pointer.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

json variablesJson(const std::map<std::uint32_t, double>& variables)
{
    // Starting from an object makes an empty map print as {} and not as null. The map runs in
    // numeric order and the JSON type keeps insertion order, so "9" comes before "10".
    json all = json::object();
    for (const auto& [varId, value] : variables)
        all[std::to_string(varId)] = value;
    return all;
}

json evaluationJson(const ChainEvaluation& evaluation)
{
    json elements = json::array();
    for (const EvaluatedElement& element : evaluation.elements) {
        json entry = {{"position", element.element->position}, {"kind", element.kind->name},
                      {"bitmapId", element.element->head->bitmapId}, {"inputs", json::array()}};
        for (const EvaluatedInput& input : element.inputs)
            entry["inputs"].push_back(inputJson(input));
        if (const auto& window = element.window) {
            entry["window"] = {{"offset", window->offset}, {"firstRow", window->firstRow()},
                               {"lastRow", window->lastRow()}, {"stripHeight", window->stripHeight},
                               {"windowHeight", window->windowHeight}, {"beyondStrip", beyondJson(element.beyond)}};
        }
        // The key is missing for an element without a second image; null means that it has one but
        // the flag selects neither bitmap.
        if (element.shows)
            entry["shows"] = *element.shows == IconHidden ? json(nullptr) : json(*element.shows);
        elements.push_back(std::move(entry));
    }
    return {{"variables", variablesJson(evaluation.variables)}, {"elements", std::move(elements)}};
}

}  // namespace host
