// gaugehost evaluate: one evaluation of the chain for an instrument state, as the
// host does it before drawing: each input's variable, transform result and value
// after its scale, the strip rows each drum's window shows, and each flag's picture.
#include "cli/conventions.h"
#include "host/cli/commands.h"
#include "host/cli/json_output.h"
#include "host/cli/state_options.h"
#include "host/inspect/evaluation.h"
#include "host/play/evaluate.h"

#include <cstdio>

namespace host::cli {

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
                HostedGauge hosted(*path);
                hosted.services.variables = state->variables(hosted.records);
                // Installing binds the records that the transforms refresh.
                const ChainEvaluation evaluation =
                    withRunningGauge(hosted, [&] { return EvaluationReader(hosted)(evaluateChain(hosted)); });
                // Composed in full before anything is printed: an error leaves no partial output.
                const std::string text = *asJson ? jsonText(moduleDocument("evaluate", evaluationJson(evaluation)))
                                                 : evaluationText(evaluation);
                std::fputs(text.c_str(), stdout);
                std::fflush(stdout);
                return ExitOk;
            }};
}

}  // namespace host::cli
