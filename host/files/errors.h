// The host's errors, and the exit codes that they and every command's outcome
// carry: named here once, used everywhere by name. Each error's text is one line.
#pragma once

#include <stdexcept>
#include <string>

namespace host {

enum ExitCode : int {
    ExitOk = 0,
    ExitBadInput = 1,  // bad arguments or input: a FileError, an argument's error
    ExitFindings = 1,  // what a command reports as found: check's problems, diff's differing states
    ExitUnusable = 2,  // the module cannot be used: a ModuleError, a fault or a call over the time
                       // limit in its code, and under --strict a misbehaviour the host repaired
    ExitTrouble = 2,   // diff's bad arguments or input and unusable modules, as cmp and diff give it
};

// A file that cannot be read or written, or a name that is no file's: ExitBadInput.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Something about a module that makes the requested work impossible: ExitUnusable.
struct ModuleError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace host
