// Findings about the module's manners: what calls into module code left changed
// that the host put back (a control word, a flag, values on the x87 register
// stack). Each is a warning, the work goes on; under --strict the first is an
// error instead, which ends the process as a fault does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/guard/record.h"

namespace host {

// One line per routine (a transform that two elements share is one routine),
// naming the place where it was first met and all that it left, in the order
// met: "the x input transform of element 1 (SliderElement) left the direction
// flag set; the host put it back".
std::vector<std::string> moduleFindings();

// Makes the next finding an error (--strict): the process ends with its line.
void makeFindingsErrors();

// Prints the findings not printed yet on standard error, one line each
// ("gaugehost: warning: ..."): before a command's last line.
void printModuleWarnings();

namespace guard_detail {
// What a call left changed, by kind, for the guard: "the direction flag set".
enum FindingKind : std::uint32_t {
    X87Finding = 1,
    SseFinding = 2,
    DirectionFinding = 4,
    AlignmentCheckFinding = 8,
    X87StackFinding = 16,
};
void noteFinding(CodePlace place, const void* code, FindingKind kind, const std::string& left);
}  // namespace guard_detail

}  // namespace host
