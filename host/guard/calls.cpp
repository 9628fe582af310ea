#include "host/guard/calls.h"

#include <cstdint>
#include <string>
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
// The x87 status word before a call whose stack depth is checked, and the x87
// environment as a call left a wrong depth (its tag word at [4]).
[[gnu::used]] std::uint16_t guardStatusBefore asm("hostGuardStatusBefore") = 0;
[[gnu::used]] std::uint16_t guardX87Env[14] asm("hostGuardX87Env") = {};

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

constexpr std::uint32_t DirectionFlag = 0x400;
constexpr std::uint32_t AlignmentCheckFlag = 0x40000;

// The x87 register stack as the call left it: how many registers hold a value.
std::uint32_t x87ValuesLeft()
{
    const std::uint32_t tags = guardX87Env[4];  // the tag word: two bits a register, 3 for empty
    std::uint32_t values = 0;
    for (int i = 0; i < 8; ++i)
        values += ((tags >> (2 * i)) & 3) != 3 ? 1 : 0;
    return values;
}

std::size_t repairedCalls = 0;

}  // namespace

std::size_t repairedCallCount()
{
    return repairedCalls;
}

void guard_detail::settleCall(CodePlace place, const void* code, std::uint32_t argumentBytes, std::uint32_t results)
{
    const std::uint32_t notes = guardNotes;
    guardNotes = 0;
    ++repairedCalls;
    if ((notes & StackNote) != 0) {
        const std::int64_t removed = static_cast<std::int64_t>(argumentBytes) + guardStackLeft;
        endInModuleCode(removed >= 0 ? "it removed " + std::to_string(removed) +
                                           " bytes of arguments from the stack instead of " +
                                           std::to_string(argumentBytes)
                                     : "it returned with the stack pointer " + std::to_string(-removed) +
                                           " bytes below where it was called");
    }
    if ((notes & X87Note) != 0)
        noteFinding(place, code, X87Finding,
                   "the x87 control word at " + hex(guardX87Left, 4) + " (the host's is " + hex(hostX87, 4) + ")");
    if ((notes & X87StackNote) != 0) {
        const std::uint32_t values = x87ValuesLeft();
        noteFinding(place, code, X87StackFinding,
                   values == 0 && results == 1
                       ? std::string("no result on the x87 register stack (taken as NaN)")
                       : std::to_string(values) + (values == 1 ? " value" : " values") + " on the x87 register stack (" +
                             (results == 0 ? "a routine leaves none" : "a transform leaves only its result") + ")");
    }
    if ((notes & SseNote) != 0)
        noteFinding(place, code, SseFinding,
                   "the SSE control word (MXCSR) at " + hex(guardMxcsrLeft, 4) + " (the host's is " +
                       hex(hostMxcsr, 4) + ")");
    if ((notes & FlagsNote) != 0 && (guardFlagsLeft & DirectionFlag) != 0)
        noteFinding(place, code, DirectionFinding, "the direction flag set");
    if ((notes & FlagsNote) != 0 && (guardFlagsLeft & AlignmentCheckFlag) != 0)
        noteFinding(place, code, AlignmentCheckFinding, "the alignment-check flag set");
}

}  // namespace host
