#include "host/cli/session_protocol.h"

#include <cmath>
#include <initializer_list>
#include <stdexcept>

#include "host/cli/json_output.h"
#include "host/cli/render_options.h"
#include "host/cli/state_reader.h"
#include "host/cli/strict_json.h"
#include "host/inspect/listing.h"
#include "host/play/evaluate.h"
#include "host/play/named_variables.h"

namespace host::cli {

namespace {

using json = nlohmann::ordered_json;

// A request that cannot be carried out; its text is the answer's "error".
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void allowOnly(const json& request, std::initializer_list<const char*> keys)
{
    for (const auto& [key, value] : request.items()) {
        bool known = key == "op" || key == "id";
        for (const char* allowed : keys)
            known = known || key == allowed;
        if (!known)
            throw BadRequest("unknown key \"" + key + "\" for op \"" + request["op"].get<std::string>() + "\"");
    }
}

int wholeNumber(const json& request, const char* key, int low, int high)
{
    if (!request.contains(key))
        throw BadRequest(std::string("\"") + key + "\" is missing");
    const json& value = request[key];
    const bool whole = value.is_number_integer() ||
                       (value.is_number_float() && std::floor(value.get<double>()) == value.get<double>());
    if (!whole || value.get<double>() < low || value.get<double>() > high)
        throw BadRequest(std::string("\"") + key + "\" must be a whole number from " + std::to_string(low) +
                         " to " + std::to_string(high));
    return value.get<int>();
}

}  // namespace

SessionProtocol::SessionProtocol(GaugeSession& session) : session_(session) {}

SessionProtocol::Answer SessionProtocol::answer(const std::string& request)
{
    Answer answer;
    json parsed;
    json reply = json::object();
    try {
        parsed = parseStrictJson(request, "the request");
        if (!parsed.is_object())
            throw BadRequest("the request is not one JSON object");
        if (!parsed.contains("op") || !parsed["op"].is_string())
            throw BadRequest("the request has no \"op\" text");
        const std::string op = parsed["op"].get<std::string>();
        if (op == "describe") {
            allowOnly(parsed, {});
            reply = describe();
        } else if (op == "set") {
            allowOnly(parsed, {"variables"});
            reply = set(parsed);
        } else if (op == "point" || op == "click") {
            allowOnly(parsed, {"x", "y"});
            reply = click(parsed, op == "click");
        } else if (op == "evaluate") {
            allowOnly(parsed, {});
            reply = evaluate();
        } else if (op == "frame") {
            allowOnly(parsed, {"width", "height", "evaluation"});
            reply = frame(parsed, answer.frame);
        } else if (op == "quit") {
            allowOnly(parsed, {});
            answer.quit = true;
        } else {
            throw BadRequest("unknown op \"" + op + "\"");
        }
        answer.line = {{"ok", true}, {"op", op}};
        if (parsed.contains("id"))
            answer.line["id"] = parsed["id"];
        answer.line.update(reply);
    } catch (const std::exception& error) {
        answer.frame = nullptr;
        answer.quit = false;
        answer.line = {{"ok", false}};
        if (parsed.is_object() && parsed.contains("op"))
            answer.line["op"] = parsed["op"];
        if (parsed.is_object() && parsed.contains("id"))
            answer.line["id"] = parsed["id"];
        answer.line["error"] = error.what();
    }
    return answer;
}

json SessionProtocol::describe()
{
    json variables = json::array();
    for (const NamedVariable& variable : NamedVariables)
        variables.push_back({{"name", variable.name}, {"varId", variable.varId}, {"meaning", variable.meaning},
                             {"low", variable.low}, {"high", variable.high}});
    json pilotUnits = json::array();
    for (const PilotUnit& unit : PilotUnits)
        pilotUnits.push_back({{"name", unit.name}, {"variable", unit.variable}, {"unitsPerDot", unit.unitsPerDot}});
    const PanelSize drawing = compositor().designSize();
    clicker();  // the gauge's mouse areas are read and checked
    return jsonDocument("session", {{"width", drawing.width}, {"height", drawing.height}, {"pixels", "rgba"},
                                    {"variables", variables}, {"pilotUnits", pilotUnits},
                                    {"mouseAreas", mouseAreasJson(session_.module.image(), session_.services.mouseAreas)}});
}

json SessionProtocol::set(const json& request)
{
    if (!request.contains("variables") || !request["variables"].is_object())
        throw BadRequest("\"variables\" must be an object of names or numbers and values");
    StateReader state;
    state.addObject(request["variables"], "");
    Variables& variables = session_.services.variables;
    state.applyTo(variables);
    json reply = {{"variables", variablesJson(variables.all())}};
    if (const std::vector<std::string> warnings = state.warnings(); !warnings.empty())
        reply["warnings"] = warnings;
    return reply;
}

json SessionProtocol::click(const json& request, bool apply)
{
    const int x = wholeNumber(request, "x", -MaxPanelSide, MaxPanelSide);
    const int y = wholeNumber(request, "y", -MaxPanelSide, MaxPanelSide);
    return clickJson(apply ? clicker().click(x, y) : clicker().point(x, y), apply);
}

json SessionProtocol::evaluate()
{
    evaluateChain(session_, values_);
    return evaluationJson(reader()(values_));
}

json SessionProtocol::frame(const json& request, const Canvas*& pixels)
{
    std::optional<std::pair<int, int>> size;
    if (request.contains("width") || request.contains("height"))
        size.emplace(wholeNumber(request, "width", 1, MaxPanelSide), wholeNumber(request, "height", 1, MaxPanelSide));
    bool withEvaluation = false;
    if (request.contains("evaluation")) {
        if (!request["evaluation"].is_boolean())
            throw BadRequest("\"evaluation\" must be true or false");
        withEvaluation = request["evaluation"].get<bool>();
    }
    evaluateChain(session_, values_);
    const PanelSize design = compositor().designSize();
    const auto [width, height] = size.value_or(std::pair{design.width, design.height});
    const Canvas& picture = compositor().frame(values_, {width, height});
    static_assert(sizeof(Rgba) == 4, "pixels go out as they lie in memory");
    json reply = {{"width", picture.width}, {"height", picture.height},
                  {"bytes", picture.pixels.size() * sizeof(Rgba)}};
    if (withEvaluation)
        reply["evaluation"] = evaluationJson(reader()(values_));
    pixels = &picture;
    return reply;
}

Compositor& SessionProtocol::compositor()
{
    if (!compositor_)
        compositor_.emplace(session_.module, session_.records.chain);
    return *compositor_;
}

const EvaluationReader& SessionProtocol::reader()
{
    if (!reader_)
        reader_.emplace(session_);
    return *reader_;
}

Clicker& SessionProtocol::clicker()
{
    if (!clicker_)
        clicker_.emplace(session_);
    return *clicker_;
}

}  // namespace host::cli
