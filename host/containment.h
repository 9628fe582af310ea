// Containment of module code. Whatever of a module's code the host runs (a gauge
// routine, a transform, the entry routine) runs inside a RunningModuleCode scope
// that names it; a processor fault inside it ends the host with one line naming
// that code and exit code 2, instead of a crash.
#pragma once

#include <string>

namespace host {

class RunningModuleCode {
public:
    explicit RunningModuleCode(std::string what);
    ~RunningModuleCode();
    RunningModuleCode(const RunningModuleCode&) = delete;
    RunningModuleCode& operator=(const RunningModuleCode&) = delete;

    // What is running now, or empty outside module code.
    static const std::string& current();

private:
    std::string previous_;
};

// Installs the fault handler; once per process, before any module code runs.
void containModuleFaults();

}  // namespace host
