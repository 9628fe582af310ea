#include "host/cli/commands.h"

#include <vector>

namespace host::cli {

namespace {

std::vector<Command>& commands()
{
    static std::vector<Command> all;
    return all;
}

}  // namespace

void addCommands(CLI::App& app)
{
    commands() = {
        addInspect(app),
        addCheck(app),
        addRender(app),
        addClick(app),
        addGallery(app),
        addEvaluate(app),
        addBench(app),
        addSession(app),
    };
}

int runSelected(const CLI::App& app)
{
    for (const Command& command : commands()) {
        if (app.got_subcommand(command.app))
            return command.run();
    }
    return ExitFindings;
}

}  // namespace host::cli
