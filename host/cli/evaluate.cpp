// gaugehost evaluate: one evaluation of the chain for an instrument state, as the
// host does it before drawing: each input's variable, transform result and value
// after its scale, the strip rows each drum's window shows, and each flag's picture.
#include "host/cli/commands.h"
#include "host/cli/state_options.h"
#include "host/play/evaluate.h"
#include "host/draw/placement.h"
#include "host/draw/strip_window.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace host::cli {

namespace {

using json = nlohmann::ordered_json;

// The shortest text that reads back as the same double.
std::string number(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

json inputJson(const GaugeSession& session, const InputValue& value)
{
    const Input& input = *value.input;
    json entry = {{"name", input.name}, {"varId", input.var->varId},
                  {"variable", session.services.variables.get(input.var->varId)},
                  {"transform", input.transform == nullptr
                                    ? json(nullptr)
                                    : json(session.module.image().offsetText(reinterpret_cast<const void*>(input.transform)))},
                  {"result", value.result}};
    if (input.kind == InputKind::Scaled)
        entry["scale"] = input.scale;
    if (input.kind == InputKind::Ranged)
        entry["range"] = {input.minValue, input.maxValue};
    entry["value"] = value.value;
    return entry;
}

// The strips and windows of the chain's moving images: what the drums' windows are read from.
BitmapSet stripBitmaps(const GaugeSession& session)
{
    std::vector<std::uint32_t> ids;
    for (const Element& element : session.records.chain) {
        if (element.head->kind == gauge::MovingImageKind) {
            for (std::uint32_t id : bitmapsDrawnBy(element))
                ids.push_back(id);
        }
    }
    return BitmapSet(session.module, ids);
}

json evaluationJson(GaugeSession& session, const BitmapSet& strips)
{
    json variables = json::object();
    for (const auto& [varId, value] : session.services.variables.all())
        variables[std::to_string(varId)] = value;
    json elements = json::array();
    for (const ElementValues& values : evaluateChain(session)) {
        const Element& element = *values.element;
        json entry = {{"position", element.position}, {"kind", kindName(element.head->kind)},
                      {"bitmapId", element.head->bitmapId}, {"inputs", json::array()}};
        for (const InputValue& value : values.inputs)
            entry["inputs"].push_back(inputJson(session, value));
        if (element.head->kind == gauge::MovingImageKind) {
            const StripWindow window = stripWindow(strips, element, values.value("y"));
            entry["window"] = {{"offset", window.offset}, {"firstRow", window.firstRow()},
                               {"lastRow", window.lastRow()}, {"stripHeight", window.stripHeight},
                               {"windowHeight", window.windowHeight}};
        }
        if (element.head->kind == gauge::IconKind) {
            const unsigned shown = iconBitmap(element.head->bitmapId, values.value("image"));
            entry["shows"] = shown == IconHidden ? json(nullptr) : json(shown);
        }
        elements.push_back(entry);
    }
    return {{"variables", variables}, {"elements", elements}};
}

// A number of the document; JSON has no NaN, so a NaN was written as null.
double real(const json& value)
{
    return value.is_null() ? NAN : value.get<double>();
}

std::string rowText(double row)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", row);
    return text;
}

std::string evaluationText(const json& evaluation)
{
    std::ostringstream out;
    out << "Variables:";
    for (const auto& [varId, value] : evaluation["variables"].items())
        out << " " << varId << "=" << number(real(value));
    out << "\n";
    for (const json& element : evaluation["elements"]) {
        out << "  " << element["position"].get<int>() << ". " << element["kind"].get<std::string>() << ", bitmap "
            << element["bitmapId"].get<unsigned>() << (element["inputs"].empty() ? ": no inputs\n" : "\n");
        for (const json& input : element["inputs"]) {
            out << "      " << input["name"].get<std::string>() << ": variable " << input["varId"].get<unsigned>()
                << " = " << number(real(input["variable"])) << ", "
                << (input["transform"].is_null() ? std::string("no transform")
                                                 : "transform " + input["transform"].get<std::string>())
                << " -> " << number(real(input["result"]));
            if (input.contains("scale"))
                out << ", times " << number(real(input["scale"])) << " = " << number(real(input["value"]));
            if (input.contains("range"))
                out << ", range " << number(real(input["range"][0])) << " to " << number(real(input["range"][1]));
            out << "\n";
        }
        if (element.contains("window")) {
            const json& window = element["window"];
            out << "      window shows strip rows " << rowText(real(window["firstRow"])) << " to "
                << rowText(real(window["lastRow"])) << " of " << window["stripHeight"].get<int>() << "\n";
        }
        if (element.contains("shows")) {
            const json& shows = element["shows"];
            out << "      shows "
                << (shows.is_null() ? std::string("nothing (image number neither 0 nor 1)")
                                    : "bitmap " + std::to_string(shows.get<unsigned>()))
                << "\n";
        }
    }
    return out.str();
}

}  // namespace

Command addEvaluate(CLI::App& app)
{
    auto* sub = app.add_subcommand("evaluate", "Evaluate every input of the chain for an instrument state");
    auto path = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    auto state = std::make_shared<StateOptions>(*sub);
    sub->add_option("module", *path, "the gauge module (.gau)")->required();
    sub->add_flag("--json", *asJson, "print the evaluation as one JSON document (a NaN is null)");
    return {sub, [path, asJson, state] {
                GaugeSession session(*path);
                session.services.variables = state->variables();
                const BitmapSet strips = stripBitmaps(session);
                // Installing binds the records that the transforms refresh.
                const json evaluation = withRunningGauge(session, [&] { return evaluationJson(session, strips); });
                // Composed in full before anything is printed: an error leaves no partial output.
                const std::string text = *asJson ? evaluation.dump(2) + "\n" : evaluationText(evaluation);
                std::fputs(text.c_str(), stdout);
                std::fflush(stdout);
                return ExitOk;
            }};
}

}  // namespace host::cli
