// Module code never runs in the gaugehost that the user started. A command that
// runs it starts a worker: gaugehost again, with a hidden first argument (the
// record it shares with this process, see host/guard/record.h) and the same
// arguments. The worker inherits standard input, output and error, so that what
// it prints (text, a long-lived protocol, binary output) passes through as it is,
// and does the whole command with the host's one implementation; this process
// only starts it, watches it and reports. Whatever ends the worker before it has
// finished (a fault, a stack overflow, a destroyed stack pointer, a kill), and a
// call into module code that has not returned within the time limit, becomes one
// line naming the module code that was running, and exit code 2.
#pragma once

#include <string>
#include <vector>

namespace host::run {

// If `arguments[1]` is the hidden worker argument: attaches this process to its
// supervisor's record, keeps the files it writes pending until finishWorker,
// removes the argument and returns true. A std::runtime_error if the argument
// names no supervisor's record.
bool becomeWorkerIfAsked(std::vector<std::string>& arguments);
bool isWorker();

// In a worker, when its command has ended with `exitCode` (`completed` when the
// command returned rather than failed): prints the warnings about the module's
// manners not printed yet, commits the files it wrote, and tells the supervisor.
// The process's exit code; a file or standard output that cannot be written
// makes it `failedCode`.
int finishWorker(int exitCode, bool completed, int failedCode);

// Runs this process's command (its own command line) in a worker, supervises it
// and reports how it ended; the worker's exit code, or 2.
int runInWorker(double timeLimitSeconds);

// What runInWorker said about how the worker ended (a fault, the time limit),
// without the program's name that its line began with; empty when the worker ended
// by itself and said what it had to say.
const std::string& workerEndReport();

}  // namespace host::run
