// hsibench help [COMMAND]: the program's help, or one command's.
#include <cstdio>
#include <memory>

#include "command.h"
#include "conventions.h"

namespace {

Command addHelp(CLI::App& program)
{
    auto* sub = program.add_subcommand("help", "Show the help of hsibench or of one command");
    auto name = std::make_shared<std::string>();
    sub->add_option("COMMAND", *name, "the command to show the help of");
    commandline::setExample(*sub, "hsibench help fly");
    // The program is captured by reference, which holds because main's app outlives the call.
    // Without COMMAND the name stays empty, and helpText is then asked for the whole program's
    // help.
    return {sub, [&program, name] {
                std::fputs(commandline::helpText(program, *name).c_str(), stdout);
                return ExitOk;
            }};
}

const CommandRegistration registration("help", addHelp);

}  // namespace
