// Containment of module code. Whatever of a module's code the host runs (a gauge
// routine, a transform, the entry routine) runs inside a RunningModuleCode scope
// that names it; a processor fault inside it ends the host with one line naming
// that code and exit code 2, instead of a crash.
#pragma once

#include <string>

namespace host {

class RunningModuleCode {
public:
    // Code named by a fixed text.
    explicit RunningModuleCode(std::string what);
    // Code named only if it faults: `describe(context)` gives the name then, so a
    // scope on a hot path (a transform at every frame) builds no text.
    RunningModuleCode(std::string (*describe)(const void* context), const void* context);
    ~RunningModuleCode();
    RunningModuleCode(const RunningModuleCode&) = delete;
    RunningModuleCode& operator=(const RunningModuleCode&) = delete;

    std::string description() const;

private:
    std::string what_;
    std::string (*describe_)(const void*) = nullptr;
    const void* context_ = nullptr;
    const RunningModuleCode* enclosing_;
};

// Installs the fault handler; once per process, before any module code runs.
void containModuleFaults();

}  // namespace host
