// The commands of hsibench. Each command's file registers, with one static
// CommandRegistration, the function that adds its subcommand to the program and
// returns what runs it; a new command is a new file and a line in CMakeLists.txt.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <vector>

// Exit codes of hsibench; the host's own (2 when the module cannot be used) pass through.
inline constexpr int ExitOk = 0;
inline constexpr int ExitBadInput = 1;
inline constexpr const char* ExitCodesText =
    "Exit codes: 0 success; 1 bad arguments or input; otherwise the host's (2 the module cannot be used), "
    "with its one line.";

using CommandRun = std::function<int()>;  // the process's exit code

struct Command {
    CLI::App* app;
    CommandRun run;
};
using AddCommand = Command (*)(CLI::App& program);

struct CommandRegistration {
    // `name` orders the commands in the help; `add` adds the subcommand (with its
    // example, commandline::setExample) and what runs it.
    CommandRegistration(const char* name, AddCommand add);
};

// Every registered command, added to the program in the order of their names.
std::vector<Command> addCommands(CLI::App& program);
