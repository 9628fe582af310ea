// Faults in module code: any exception of the processor or the system while
// module code runs ends the process with one line naming the code (or, under a
// supervisor, only fills in the record, and the supervisor says it).
#pragma once

#include <string>

#include "host/guard/record.h"

namespace host {

// Installs the fault handler; once per process, before any module code runs.
void containModuleFaults();

// What tells how the code at the record's place faulted (the error line without
// the program's name), and its opening alone ("the module faulted in the gauge
// routine GaugeHeader.onInstall").
std::string faultLine(const GuardRecord& record);
std::string faultOpening(const GuardRecord& record, CodePlace place);

// Ends the process: the module's code at the place now running did `what`
// ("it called host service slot 0x18, which this host does not provide").
[[noreturn]] void endInModuleCode(const std::string& what);
// Ends the process for what the code left changed, under --strict: `line` says it.
[[noreturn]] void endForMisbehaviour(const std::string& line);

}  // namespace host
