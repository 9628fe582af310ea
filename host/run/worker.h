// Module code never runs in the gaugehost that the user started. A command that
// runs it starts a worker (host/run/supervisor.h): gaugehost again, with a hidden
// first argument (the record it shares with its supervisor, see
// host/guard/record.h) and the same arguments. The worker inherits standard
// input, output and error, so that what it prints (text, a long-lived protocol,
// binary output) passes through as it is, and does the whole command with the
// host's one implementation. This is the worker's side.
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

// The hidden first argument, followed by the shared record's handle in hexadecimal.
inline constexpr const char* WorkerArgument = "--worker-record=";

}  // namespace host::run
