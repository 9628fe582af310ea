// The gaugehost that the user started, when its command runs module code: it
// starts a worker (host/run/worker.h) with its own command line, watches it and
// reports how it ended. Whatever ends the worker before it has finished (a fault,
// a stack overflow, a destroyed stack pointer, a kill), and a call into module
// code that has not returned within the time limit, becomes one line naming the
// module code that was running, and exit code 2.
#pragma once

#include <string>

namespace host::run {

// Runs this process's command (its own command line) in a worker, supervises it
// and reports how it ended; the worker's exit code, or 2.
int runInWorker(double timeLimitSeconds);

// What runInWorker said about how the worker ended (a fault, the time limit),
// without the program's name that its line began with; empty when the worker ended
// by itself and said what it had to say.
const std::string& workerEndReport();

}  // namespace host::run
