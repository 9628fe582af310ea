// The subcommands of gaugehost. Each command file adds its subcommand to the
// application and returns what runs it when it is the one selected; the list in
// commands.cpp says which of them run module code.
#pragma once

#include <CLI/CLI.hpp>

#include "host/files/errors.h"  // the exit codes

#include <functional>
#include <string>

namespace host::cli {

struct Command {
    CLI::App* app;
    std::function<int()> run;  // the process's exit code
    bool inWorker = false;     // it runs module code, so it runs in a worker (host/run/worker.h)
};

void addCommands(CLI::App& app);
// The subcommand of that name, or null; and the message for a name that is none.
const CLI::App* knownCommand(const CLI::App& app, const std::string& name);
std::string unknownCommandText(const CLI::App& app, const std::string& name);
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
