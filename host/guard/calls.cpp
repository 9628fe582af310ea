#include "host/guard/calls.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/guard/faults.h"
#include "host/guard/findings.h"
#include "host/pe/text.h"

namespace host {

namespace guard_detail {

std::uint32_t callsAt[GuardRecord::MaxPlaces] = {};

// The guarded call's memory (see GAUGEHOST_GUARDED_CALL): where it keeps the stack
// and frame pointers, and what it found, written only when something was wrong.
volatile std::uint32_t guardNotes asm("hostGuardNotes") = 0;
[[gnu::used]] std::uint32_t guardFrame asm("hostGuardFrame") = 0;
[[gnu::used]] std::uint32_t guardEbp asm("hostGuardEbp") = 0;
[[gnu::used]] volatile std::int32_t guardStackLeft asm("hostGuardStackLeft") = 0;
[[gnu::used]] volatile std::uint16_t guardX87Left asm("hostGuardX87Left") = 0;
[[gnu::used]] volatile std::uint32_t guardMxcsrLeft asm("hostGuardMxcsrLeft") = 0;
[[gnu::used]] volatile std::uint32_t guardFlagsLeft asm("hostGuardFlagsLeft") = 0;

// The host's own control words, which every call into module code gets back:
// the x87 control word and the MXCSR (its exception flags clear) as the process
// runs with them, read when it starts and when faults are contained.
[[gnu::used]] std::uint16_t hostX87 asm("hostGuardX87") = 0x037f;
[[gnu::used]] std::uint32_t hostMxcsr asm("hostGuardMxcsr") = 0x1f80;

bool readHostModes()
{
    asm volatile("fnstcw %0" : "=m"(hostX87));
    std::uint32_t mxcsr = 0;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    hostMxcsr = mxcsr & ~0x3fu;
    return true;
}

}  // namespace guard_detail

using namespace guard_detail;

namespace {

[[maybe_unused]] const bool hostModesRead = readHostModes();

enum FindingKind : std::uint32_t { X87Finding, SseFinding, DirectionFinding, AlignmentCheckFinding };

constexpr std::uint32_t DirectionFlag = 0x400;
constexpr std::uint32_t AlignmentCheckFlag = 0x40000;

std::vector<std::string> findings;
std::set<std::pair<CodePlace, std::uint32_t>> reported;

void addFinding(CodePlace place, FindingKind kind, const std::string& what)
{
    if (reported.insert({place, kind}).second)
        findings.push_back(placeName(*record, place) + " " + what + "; the host put it back");
}

}  // namespace

std::vector<std::string> takeModuleFindings()
{
    return std::exchange(findings, {});
}

std::size_t moduleFindingCount()
{
    return findings.size();
}

void guard_detail::settleCall(CodePlace place, std::uint32_t argumentBytes)
{
    const std::uint32_t notes = guardNotes;
    guardNotes = 0;
    if ((notes & StackNote) != 0) {
        const std::int64_t removed = static_cast<std::int64_t>(argumentBytes) + guardStackLeft;
        endInModuleCode(removed >= 0 ? "it removed " + std::to_string(removed) +
                                           " bytes of arguments from the stack instead of " +
                                           std::to_string(argumentBytes)
                                     : "it returned with the stack pointer " + std::to_string(-removed) +
                                           " bytes below where it was called");
    }
    if ((notes & X87Note) != 0)
        addFinding(place, X87Finding,
                   "left the x87 control word at " + hex(guardX87Left, 4) + " (the host's is " + hex(hostX87, 4) + ")");
    if ((notes & SseNote) != 0)
        addFinding(place, SseFinding,
                   "left the SSE control word (MXCSR) at " + hex(guardMxcsrLeft, 4) + " (the host's is " +
                       hex(hostMxcsr, 4) + ")");
    if ((notes & FlagsNote) != 0 && (guardFlagsLeft & DirectionFlag) != 0)
        addFinding(place, DirectionFinding, "left the direction flag set");
    if ((notes & FlagsNote) != 0 && (guardFlagsLeft & AlignmentCheckFlag) != 0)
        addFinding(place, AlignmentCheckFinding, "left the alignment-check flag set");
}

}  // namespace host
