/*
 * Keeps the list of the program's commands and runs the selected one. addCommands has to be called
 * first, since the other two functions search the list it builds. Once the arguments are parsed,
 * runSelected either runs the command in this process or, for one that executes module code, hands
 * over to a worker process, in which the same function runs the command itself.
 */
#include "host/cli/commands.h"
#include "cli/conventions.h"
#include "host/cli/numbers.h"
#include "host/guard/findings.h"
#include "host/guard/time_limit.h"
#include "host/run/supervisor.h"
#include "host/run/worker.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace host::cli {

namespace {

std::vector<Command>& commands()
{
    static std::vector<Command> all;
    return all;
}

// Written by the --time-limit callback while the arguments are parsed and read by runSelected
// afterwards; one value serves every command that has the option.
double timeLimitSeconds = DefaultTimeLimitSeconds;

// A command that runs module code: it runs in a worker, and any one call into
// the module's code may last the time limit.
Command inWorker(Command command)
{
    char meaning[160];
    std::snprintf(meaning, sizeof meaning,
                  "stop the module's code when one call into it has not returned within SECONDS (default %g)",
                  DefaultTimeLimitSeconds);
    command.app
        ->add_option_function<std::string>(
            "--time-limit",
            [](const std::string& text) {
                const auto seconds = parseReal(text);
                // Phrased as the negation of the valid range so that a NaN, for which both
                // comparisons are false, is refused too.
                if (!seconds || !(*seconds > 0.0 && *seconds <= MaxTimeLimitSeconds))
                    throw CLI::ValidationError("--time-limit", "'" + text + "' is not a number of seconds above 0 (at most " +
                                                                  std::to_string(static_cast<int>(MaxTimeLimitSeconds)) + ")");
                timeLimitSeconds = *seconds;
            },
            meaning)
        ->type_name("SECONDS");
    // Takes effect during parsing, and so before the command runs any module code.
    command.app->add_flag_callback(
        "--strict", [] { makeFindingsErrors(); },
        "make what the module leaves changed, which the host puts back and warns of (a control word, a flag, "
        "values on the x87 stack), an error: exit 2, nothing written");
    command.inWorker = true;
    return command;
}

// gaugehost help [COMMAND]: the program's help, or one command's.
Command addHelp(CLI::App& app)
{
    auto* sub = app.add_subcommand("help", "Show the help of gaugehost or of one command");
    auto name = std::make_shared<std::string>();
    sub->add_option("COMMAND", *name, "the command to show the help of");
    commandline::setExample(*sub, "gaugehost help render");
    // Holds `app` by reference, so the parser must outlive the command list's use; the help text
    // is built only at this point, when all commands are registered.
    return {sub, [&app, name] {
                std::fputs(commandline::helpText(app, *name).c_str(), stdout);
                return ExitOk;
            }};
}

const char* const ExitCodesText =
    "Exit codes: 0 success; 1 bad arguments or input; 2 the module cannot be used (not a 32-bit DLL, "
    "missing exports, a pointer outside its image, a fault or a call over the time limit in its code, "
    "and with --strict what its code left for the host to put back).";

}  // namespace

void addCommands(CLI::App& app)
{
    // A braced list is evaluated from left to right, so this is also the order in which the
    // subcommands are registered with the parser. Wrapping a command in inWorker gives it the two
    // extra options and marks it for a worker.
    commands() = {
        addHelp(app),
        inWorker(addInspect(app)),
        addCheck(app),
        inWorker(addRender(app)),
        inWorker(addClick(app)),
        inWorker(addGallery(app)),
        inWorker(addEvaluate(app)),
        inWorker(addBench(app)),
        inWorker(addSession(app)),
        inWorker(addDiff(app)),
    };
    commandline::applyConventions(app, {"gaugehost", ExitCodesText});
}

// Looks a command up by name for its own exit code on trouble; a name that matches no command
// gives ExitBadInput.
int troubleExitCode(const std::string& name)
{
    for (const Command& command : commands()) {
        if (command.app->get_name() == name)
            return command.troubleCode;
    }
    return ExitBadInput;
}

int runSelected(const CLI::App& app)
{
    for (const Command& command : commands()) {
        if (!app.got_subcommand(command.app))
            continue;
        // The isWorker() test stops the recursion: without it the worker would start another
        // worker instead of running the command. The time limit is passed on from here, in the
        // process that starts the worker.
        if (command.inWorker && !run::isWorker())
            return run::runInWorker(timeLimitSeconds);
        return command.run();
    }
    // Reached when none of the listed commands was selected.
    return ExitBadInput;
}

}  // namespace host::cli
