// gaugehost click: what a click at a design-pixel point does to the running gauge.
#include "cli/conventions.h"
#include "host/cli/commands.h"
#include "host/cli/json_output.h"
#include "host/cli/numbers.h"
#include "host/cli/render_options.h"
#include "host/cli/state_options.h"
#include "host/play/clicks.h"

#include <cstdio>

namespace host::cli {

// Registers the point, the module and the state options. The returned function hosts the module,
// gives it the requested variables, makes one click while the gauge is running and prints the
// outcome as text or JSON.
Command addClick(CLI::App& app)
{
    auto* sub = app.add_subcommand("click", "Click a design-pixel point: the mouse area, cursor, help and event it gives");
    auto state = std::make_shared<StateOptions>(*sub);
    auto x = std::make_shared<int>(0);
    auto y = std::make_shared<int>(0);
    auto path = std::make_shared<std::string>();
    // Gives X and Y the same parsing and error message. The inner function captures `name` and
    // `value` by copy because it is called during parsing, when this helper's parameters no longer
    // exist.
    const auto addCoordinate = [sub](const char* name, std::shared_ptr<int> value, const char* meaning) {
        sub->add_option_function<std::string>(
               name,
               [name, value](const std::string& text) {
                   const auto number = parseInt(text);
                   if (!number)
                       throw CLI::ValidationError(name, "'" + text + "' is not a whole number of design pixels");
                   *value = *number;
               },
               meaning)
            ->required()
            ->type_name("");
    };
    // Positional arguments are filled in the order they are added, so X, Y and MODULE must be
    // registered in this sequence to match the usage.
    addCoordinate("X", x, "design-pixel column");
    addCoordinate("Y", y, "design-pixel row");
    sub->add_option("MODULE", *path, "the gauge module (.gau)")->required();
    auto asJson = std::make_shared<bool>(false);
    sub->add_flag("--json", *asJson, "print the click as one JSON document");
    commandline::setExample(*sub, "gaugehost click 48 310 --course 90 Quellar_HSI.gau");
    return {sub, [state, x, y, path, asJson] {
                HostedGauge hosted(*path);
                // Stored before the gauge runs, so that the click meets the state given on the
                // command line.
                hosted.services.variables = state->variables(hosted.records);
                // The result is carried out of withRunningGauge and printed afterwards, so an
                // exception during the click leaves nothing on standard output.
                const ClickResult click = withRunningGauge(hosted, [&] { return Clicker(hosted).click(*x, *y); });
                const std::string text = *asJson ? jsonText(moduleDocument("click", clickJson(click, true)))
                                                 : describeClick(click) + "\n";
                std::fputs(text.c_str(), stdout);
                std::fflush(stdout);
                return ExitOk;
            }};
}

}  // namespace host::cli
