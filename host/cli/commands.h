// The subcommands of gaugehost. Each command file adds its subcommand to the
// application, with its example (commandline::setExample), and returns what runs it
// when it is the one selected; the list in commands.cpp says which of them run
// module code, and the shared conventions (cli/conventions.h) are applied to all.
#pragma once

#include <CLI/CLI.hpp>

#include "host/files/errors.h"  // the exit codes

#include <functional>
#include <string>

namespace host::cli {

struct Command {
    CLI::App* app;
    std::function<int()> run;  // the process's exit code
    bool inWorker = false;     // it runs module code, so it runs in a worker (host/run/supervisor.h)
    int troubleCode = ExitBadInput;  // for bad arguments or input (diff's is ExitTrouble, as cmp's)
};

void addCommands(CLI::App& app);
// The exit code for bad arguments or input to the command of that name.
int troubleExitCode(const std::string& name);
// Runs the command selected on the command line: in a worker that this process
// supervises where the command runs module code, unless this is that worker.
int runSelected(const CLI::App& app);

// One per command file.
Command addInspect(CLI::App& app);
Command addCheck(CLI::App& app);
Command addRender(CLI::App& app);
Command addClick(CLI::App& app);
Command addGallery(CLI::App& app);
Command addEvaluate(CLI::App& app);
Command addBench(CLI::App& app);
Command addSession(CLI::App& app);
Command addDiff(CLI::App& app);

}  // namespace host::cli
