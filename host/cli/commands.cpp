#include "host/cli/commands.h"
#include "host/cli/numbers.h"
#include "host/guard/time_limit.h"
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
                if (!seconds || !(*seconds > 0.0 && *seconds <= MaxTimeLimitSeconds))
                    throw CLI::ValidationError("--time-limit", "'" + text + "' is not a number of seconds above 0 (at most " +
                                                                  std::to_string(static_cast<int>(MaxTimeLimitSeconds)) + ")");
                timeLimitSeconds = *seconds;
            },
            meaning)
        ->type_name("SECONDS");
    command.inWorker = true;
    return command;
}

// gaugehost help [COMMAND]: the program's help, or one command's.
Command addHelp(CLI::App& app)
{
    auto* sub = app.add_subcommand("help", "Show the help of gaugehost or of one command");
    auto name = std::make_shared<std::string>();
    sub->add_option("command", *name, "the command to show the help of");
    return {sub, [&app, name] {
                // What --help prints (CLI::App::help would show the selected command, help itself).
                const CLI::App* command = name->empty() ? &app : knownCommand(app, *name);
                if (command == nullptr)
                    throw std::invalid_argument(unknownCommandText(app, *name));
                const std::string usage = name->empty() ? app.get_name() : app.get_name() + " " + *name;
                std::fputs(command->get_formatter()->make_help(command, usage, CLI::AppFormatMode::Normal).c_str(),
                           stdout);
                return ExitOk;
            }};
}

const char* const ExitCodesText =
    "Exit codes: 0 success; 1 bad arguments or input; 2 the module cannot be used (not a 32-bit DLL, "
    "missing exports, a pointer outside its image, a fault or a call over the time limit in its code).";

}  // namespace

const CLI::App* knownCommand(const CLI::App& app, const std::string& name)
{
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (command->get_name() == name)
            return command;
    }
    return nullptr;
}

std::string unknownCommandText(const CLI::App& app, const std::string& name)
{
    std::string text = "unknown command '" + name + "' (the commands:";
    const char* separator = " ";
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        text += separator + command->get_name();
        separator = ", ";
    }
    return text + "; see gaugehost help)";
}

void addCommands(CLI::App& app)
{
    app.footer(ExitCodesText);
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
    for (Command& command : commands()) {
        const std::string footer = command.app->get_footer();
        if (footer.find("Exit codes:") == std::string::npos)
            command.app->footer(footer.empty() ? ExitCodesText : footer + "\n" + ExitCodesText);
    }
}

int runSelected(const CLI::App& app)
{
    for (const Command& command : commands()) {
        if (!app.got_subcommand(command.app))
            continue;
        if (command.inWorker && !run::isWorker())
            return run::runInWorker(timeLimitSeconds);
        return command.run();
    }
    return ExitBadInput;
}

}  // namespace host::cli
