// gaugehost evaluate: one evaluation of the chain for an instrument state, as the
// host does it before drawing: each input's variable, transform result and value
// after its scale, the strip rows each drum's window shows, and each flag's picture.
#include "cli/conventions.h"
#include "host/cli/commands.h"
#include "host/cli/evaluation_json.h"
#include "host/cli/json_output.h"
#include "host/cli/state_options.h"
#include "host/pe/text.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace host::cli {

namespace {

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
        out << " " << varId << "=" << numberText(real(value));
    out << "\n";
    for (const json& element : evaluation["elements"]) {
        out << "  " << element["position"].get<int>() << ". " << element["kind"].get<std::string>() << ", bitmap "
            << element["bitmapId"].get<unsigned>() << (element["inputs"].empty() ? ": no inputs\n" : "\n");
        for (const json& input : element["inputs"]) {
            out << "      " << input["name"].get<std::string>() << ": variable " << input["varId"].get<unsigned>()
                << " = " << numberText(real(input["variable"])) << ", "
                << (input["transform"].is_null() ? std::string("no transform")
                                                 : "transform +" + hex(input["transform"].get<std::uint32_t>()))
                << " -> " << numberText(real(input["result"]));
            if (input.contains("scale"))
                out << ", times " << numberText(real(input["scale"])) << " = " << numberText(real(input["value"]));
            if (input.contains("range"))
                out << ", range " << numberText(real(input["range"][0])) << " to " << numberText(real(input["range"][1]));
            out << "\n";
        }
        if (element.contains("window")) {
            const json& window = element["window"];
            std::string outside = "its value lies outside the drum's range";
            for (const json& input : element["inputs"]) {
                if (input["name"] == "y" && input.contains("range"))
                    outside = "the value " + numberText(real(input["value"])) + " lies outside the drum's range " +
                              numberText(real(input["range"][0])) + " to " + numberText(real(input["range"][1]));
            }
            if (window["beyondStrip"] == "wholly") {
                out << "      window beyond the strip of " << window["stripHeight"].get<int>() << " rows, nothing shown: "
                    << outside << "\n";
            } else {
                out << "      window shows strip rows " << rowText(real(window["firstRow"])) << " to "
                    << rowText(real(window["lastRow"])) << " of " << window["stripHeight"].get<int>();
                if (window["beyondStrip"] == "partly")
                    out << ", partly beyond the strip (rows beyond it are not drawn): " << outside;
                out << "\n";
            }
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
    sub->add_option("MODULE", *path, "the gauge module (.gau)")->required();
    sub->add_flag("--json", *asJson, "print the evaluation as one JSON document (a NaN is null)");
    commandline::setExample(*sub, "gaugehost evaluate --heading 90 --distance 4.2 Quellar_HSI.gau");
    return {sub, [path, asJson, state] {
                GaugeSession session(*path);
                session.services.variables = state->variables(session.records);
                // Installing binds the records that the transforms refresh.
                json evaluation = withRunningGauge(session, [&] { return EvaluationDocument(session)(evaluateChain(session)); });
                // Composed in full before anything is printed: an error leaves no partial output.
                const std::string text = *asJson ? jsonText(moduleDocument("evaluate", evaluation)) : evaluationText(evaluation);
                std::fputs(text.c_str(), stdout);
                std::fflush(stdout);
                return ExitOk;
            }};
}

}  // namespace host::cli
