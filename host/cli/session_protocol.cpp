/*
 * Answers the session's requests, one text in and one Answer out. answer() parses the text, finds
 * the op in the requests table, checks the keys and calls the handler, then puts the handler's
 * fields behind "ok", "op" and "id"; an exception on the way becomes an answer with "ok": false.
 * The handlers share the hosted gauge, the kept chain values and three helpers made on first use,
 * so what a set or click request changes is seen by later requests.
 */
#include "host/cli/session_protocol.h"

#include <algorithm>
#include <cmath>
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
namespace key = request_key;

// A request that cannot be carried out; its text is the answer's "error".
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Needs "op" to be present and a text, which answer() checks first, since the error message reads
// it.
void allowOnly(const json& request, const std::vector<const char*>& keys)
{
    for (const auto& [name, value] : request.items()) {
        bool known = name == key::Op || name == key::Id;
        for (const char* allowed : keys)
            known = known || name == allowed;
        if (!known)
            throw BadRequest("unknown key \"" + name + "\" for op \"" + request[key::Op].get<std::string>() + "\"");
    }
}

// Takes 3 and 3.0 alike, but not 3.5 or the text "3".
int wholeNumber(const json& request, const char* key, int low, int high)
{
    if (!request.contains(key))
        throw BadRequest(std::string("\"") + key + "\" is missing");
    const json& value = request[key];
    const bool whole = value.is_number_integer() ||
                       (value.is_number_float() && std::floor(value.get<double>()) == value.get<double>());
    // The range is compared as double before the value is narrowed to int, so 4294967297 is
    // refused as too large and cannot wrap round to 1.
    if (!whole || value.get<double>() < low || value.get<double>() > high)
        throw BadRequest(std::string("\"") + key + "\" must be a whole number from " + std::to_string(low) +
                         " to " + std::to_string(high));
    return value.get<int>();
}

// The design pixel of a point or click request.
std::pair<int, int> designPixel(const json& request)
{
    // Negative coordinates are allowed. The braces evaluate from left to right, so when both keys
    // are missing the error names "x".
    return {wholeNumber(request, key::X, -MaxPanelSide, MaxPanelSide),
            wholeNumber(request, key::Y, -MaxPanelSide, MaxPanelSide)};
}

}  // namespace

SessionProtocol::SessionProtocol(HostedGauge& hosted) : hosted_(hosted) {}

// A new request needs a row here and a handler; answer() takes the permitted keys and the method
// to call from the row.
const std::vector<SessionProtocol::Request> SessionProtocol::requests = {
    {"describe", {}, &SessionProtocol::describe},
    {"set", {key::Variables}, &SessionProtocol::set},
    {"point", {key::X, key::Y}, &SessionProtocol::point},
    {"click", {key::X, key::Y}, &SessionProtocol::click},
    {"evaluate", {}, &SessionProtocol::evaluate},
    {"frame", {key::Width, key::Height, key::Evaluation}, &SessionProtocol::frame},
    {"quit", {}, &SessionProtocol::quit},
};

SessionProtocol::Answer SessionProtocol::answer(const std::string& request)
{
    Answer answer;
    // Declared outside the try so that the catch can still return the request's op and id. If
    // parsing itself fails it stays null, and the is_object checks below skip both.
    json parsed;
    try {
        parsed = parseStrictJson(request, "the request");
        if (!parsed.is_object())
            throw BadRequest("the request is not one JSON object");
        if (!parsed.contains(key::Op) || !parsed[key::Op].is_string())
            throw BadRequest("the request has no \"op\" text");
        const std::string op = parsed[key::Op].get<std::string>();
        const auto known = std::find_if(requests.begin(), requests.end(),
                                        [&](const Request& form) { return op == form.op; });
        if (known == requests.end())
            throw BadRequest("unknown op \"" + op + "\"");
        // Checked before the handler runs, so a request with a misspelt key changes nothing.
        allowOnly(parsed, known->keys);
        const json reply = (this->*known->answer)(parsed, answer);
        answer.line = {{"ok", true}, {"op", op}};
        if (parsed.contains(key::Id))
            answer.line["id"] = parsed[key::Id];
        answer.line.update(reply);
    } catch (const std::exception& error) {
        // A failed answer carries no pixels and does not end the session, whatever was set before
        // the exception.
        answer.frame = nullptr;
        answer.quit = false;
        answer.line = {{"ok", false}};
        // Returned as it came, even when it is no text. {"op": "jump", "id": 4} gets "ok": false,
        // "op": "jump", "id": 4 and the error that the op is unknown.
        if (parsed.is_object() && parsed.contains(key::Op))
            answer.line["op"] = parsed[key::Op];
        if (parsed.is_object() && parsed.contains(key::Id))
            answer.line["id"] = parsed[key::Id];
        answer.line["error"] = error.what();
    }
    return answer;
}

json SessionProtocol::describe(const json&, Answer&)
{
    // These are the tables from which the command-line options are made, so both ways of setting
    // the state offer the same names.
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
                                    {"mouseAreas", mouseAreasJson(hosted_.module.image(), hosted_.services.mouseAreas)}});
}

json SessionProtocol::set(const json& request, Answer&)
{
    if (!request.contains(key::Variables) || !request[key::Variables].is_object())
        throw BadRequest("\"variables\" must be an object of names or numbers and values");
    // The object is read into a fresh reader first. If addObject throws, applyTo is not reached
    // and the gauge's variables stay as they were.
    StateReader state;
    state.addObject(request[key::Variables], "");
    host::Variables& variables = hosted_.services.variables;
    state.applyTo(variables);
    // Reports the gauge's variables after the change, not an echo of the request.
    json reply = {{"variables", variablesJson(variables.all())}};
    if (const std::vector<std::string> warnings = state.warnings(); !warnings.empty())
        reply["warnings"] = warnings;
    return reply;
}

json SessionProtocol::point(const json& request, Answer&)
{
    const auto [x, y] = designPixel(request);
    // Passing false leaves out "applied" and the course values, which belong to a click.
    return clickJson(clicker().point(x, y), false);
}

json SessionProtocol::click(const json& request, Answer&)
{
    const auto [x, y] = designPixel(request);
    return clickJson(clicker().click(x, y), true);
}

json SessionProtocol::evaluate(const json&, Answer&)
{
    evaluateChain(hosted_, values_);
    return evaluationJson(reader()(values_));
}

json SessionProtocol::frame(const json& request, Answer& answer)
{
    std::optional<std::pair<int, int>> size;
    // Either key alone makes both required: a request with only "width" fails because "height" is
    // missing.
    if (request.contains(key::Width) || request.contains(key::Height))
        size.emplace(wholeNumber(request, key::Width, 1, MaxPanelSide),
                     wholeNumber(request, key::Height, 1, MaxPanelSide));
    bool withEvaluation = false;
    if (request.contains(key::Evaluation)) {
        if (!request[key::Evaluation].is_boolean())
            throw BadRequest("\"evaluation\" must be true or false");
        withEvaluation = request[key::Evaluation].get<bool>();
    }
    // One evaluation serves both the picture and the optional "evaluation" field, so the two
    // describe the same state.
    evaluateChain(hosted_, values_);
    const PanelSize design = compositor().designSize();
    const auto [width, height] = size.value_or(std::pair{design.width, design.height});
    const Canvas& picture = compositor().frame(values_, {width, height});
    static_assert(sizeof(Rgba) == 4, "pixels go out as they lie in memory");
    // The count tells the client where the pixels end and the next answer line begins: 24966
    // pixels (146 x 171) at 4 bytes each make 99864.
    json reply = {{"width", picture.width}, {"height", picture.height},
                  {"bytes", picture.pixels.size() * sizeof(Rgba)}};
    if (withEvaluation)
        reply["evaluation"] = evaluationJson(reader()(values_));
    // The answer only points at the compositor's canvas and does not own it, so it must be written
    // out before the next frame is asked for and while this object lives.
    answer.frame = &picture;
    return reply;
}

json SessionProtocol::quit(const json&, Answer& answer)
{
    // Only sets the flag; the session loop writes this answer first and then stops.
    answer.quit = true;
    return json::object();
}

// If the constructor throws, the optional stays empty and the next request that needs it tries
// again. The same holds for reader() and clicker().
Compositor& SessionProtocol::compositor()
{
    if (!compositor_)
        compositor_.emplace(hosted_.module, hosted_.records.chain);
    return *compositor_;
}

const EvaluationReader& SessionProtocol::reader()
{
    if (!reader_)
        reader_.emplace(hosted_);
    return *reader_;
}

Clicker& SessionProtocol::clicker()
{
    if (!clicker_)
        clicker_.emplace(hosted_);
    return *clicker_;
}

}  // namespace host::cli
