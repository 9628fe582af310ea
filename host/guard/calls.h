// Calls into module code. The host runs a module's code (its entry routine,
// through the system's loader; the gauge routines; the transforms) only at a
// named place (host/guard/record.h) and only through the calls below, which put
// back, after each call, what is the host's: the x87 and SSE control words and
// the direction and alignment-check flags (a module that changed them is
// reported once, host/guard/findings.h), and the stack pointer and the registers
// that a routine must keep (a routine that removed the wrong number of bytes
// from the stack has faulted, host/guard/faults.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "contract/records.h"
#include "host/guard/record.h"

namespace host {

namespace guard_detail {

// What the guarded call found and put right, noted only when something was wrong.
enum GuardNote : std::uint32_t { StackNote = 1, X87Note = 2, SseNote = 4, FlagsNote = 8 };
extern volatile std::uint32_t guardNotes asm("hostGuardNotes");
// Reports what the guard put right at `place` (a wrong stack ends the process).
void settleCall(CodePlace place, std::uint32_t argumentBytes);
// Reads the host's control words, which every call gets back; before any module code runs.
bool readHostModes();

// Calls at each place so far: a transform's MXCSR is read (which costs more than
// a whole transform call on some processors) on its first 16 calls and on every
// 1024th; it is put back after every call.
extern std::uint32_t callsAt[GuardRecord::MaxPlaces];
inline std::uint32_t mxcsrReadAt(CodePlace place)
{
    const std::uint32_t calls = ++callsAt[place & (GuardRecord::MaxPlaces - 1)];
    return calls <= 16 || calls % 1024 == 0 ? 1 : 0;
}

// The guarded call: remembers the stack and frame pointers, pushes the arguments,
// calls the stdcall routine in eax, then puts back the stack pointer (noting a
// routine that removed the wrong number of bytes), the frame pointer, the x87
// control word, the MXCSR (read first where asked) and the direction and
// alignment-check flags, noting what it had to put right in hostGuardNotes. The
// other registers a routine must keep are given to the compiler as clobbered, so
// a routine that clobbers them does no harm. Calls into module code do not nest.
// Operands: %[code] in eax, %[arguments] in edx, %[count] (a constant), %[read]
// and %[scratch] (memory).
#define GAUGEHOST_GUARDED_CALL                                       \
    "movl %%ebp, hostGuardEbp\n\t"                                   \
    "movl %%esp, hostGuardFrame\n\t"                                 \
    ".set hostGuardArgument, %c[count]\n\t"                          \
    ".rept %c[count]\n\t"                                            \
    ".set hostGuardArgument, hostGuardArgument - 1\n\t"              \
    "pushl hostGuardArgument*4(%%edx)\n\t"                           \
    ".endr\n\t"                                                      \
    "call *%%eax\n\t"                                                \
    "cmpl hostGuardFrame, %%esp\n\t"                                 \
    "jne 5f\n"                                                       \
    "1:\n\t"                                                         \
    "movl hostGuardEbp, %%ebp\n\t"                                   \
    "fnstcw %[scratch]\n\t"                                          \
    "movw %[scratch], %%cx\n\t"                                      \
    "cmpw hostGuardX87, %%cx\n\t"                                    \
    "jne 6f\n"                                                       \
    "2:\n\t"                                                         \
    "testl $1, %[read]\n\t"                                          \
    "jnz 7f\n"                                                       \
    "3:\n\t"                                                         \
    "ldmxcsr hostGuardMxcsr\n\t"                                     \
    "pushfl\n\t"                                                     \
    "popl %%ecx\n\t"                                                 \
    "testl $0x40400, %%ecx\n\t"                                      \
    "jnz 8f\n"                                                       \
    "4:\n\t"                                                         \
    "jmp 9f\n"                                                       \
    "5:\n\t"                                                         \
    "movl %%esp, %%ecx\n\t"                                          \
    "subl hostGuardFrame, %%ecx\n\t"                                 \
    "movl %%ecx, hostGuardStackLeft\n\t"                             \
    "movl hostGuardFrame, %%esp\n\t"                                 \
    "orl $1, hostGuardNotes\n\t"                                     \
    "jmp 1b\n"                                                       \
    "6:\n\t"                                                         \
    "movw %%cx, hostGuardX87Left\n\t"                                \
    "fnclex\n\t"                                                     \
    "fldcw hostGuardX87\n\t"                                         \
    "orl $2, hostGuardNotes\n\t"                                     \
    "jmp 2b\n"                                                       \
    "7:\n\t"                                                         \
    "stmxcsr %[scratch]\n\t"                                         \
    "movl %[scratch], %%ecx\n\t"                                     \
    "xorl hostGuardMxcsr, %%ecx\n\t"                                 \
    "testl $0xffc0, %%ecx\n\t"                                       \
    "jz 3b\n\t"                                                      \
    "movl %[scratch], %%ecx\n\t"                                     \
    "movl %%ecx, hostGuardMxcsrLeft\n\t"                             \
    "orl $4, hostGuardNotes\n\t"                                     \
    "jmp 3b\n"                                                       \
    "8:\n\t"                                                         \
    "movl %%ecx, hostGuardFlagsLeft\n\t"                             \
    "andl $0xfffbfbff, %%ecx\n\t"                                    \
    "pushl %%ecx\n\t"                                                \
    "popfl\n\t"                                                      \
    "orl $8, hostGuardNotes\n\t"                                     \
    "jmp 4b\n"                                                       \
    "9:"

}  // namespace guard_detail

// Calls a stdcall routine of the module that takes these words and returns one.
template <class... Words>
std::uint32_t callModuleRoutine(CodePlace place, const void* routine, Words... words)
{
    using namespace guard_detail;
    constexpr std::size_t count = sizeof...(Words);
    const std::uint32_t arguments[count + 1] = {static_cast<std::uint32_t>(words)..., 0};
    RunningModuleCode running(place);
    auto word = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(routine));
    const std::uint32_t* pointer = arguments;
    const std::uint32_t read = 1;
    std::uint32_t scratch;
    asm volatile(GAUGEHOST_GUARDED_CALL
                 : "+a"(word), "+d"(pointer), [scratch] "=m"(scratch)
                 : [count] "i"(count), [read] "m"(read)
                 : "ecx", "ebx", "esi", "edi", "memory", "cc");
    if (guardNotes != 0)
        settleCall(place, count * 4);
    return word;
}

// Calls one of the module's value transforms.
[[gnu::always_inline]] inline double callModuleTransform(CodePlace place, gauge::ValueTransform transform,
                                                        gauge::ModuleVar* var)
{
    using namespace guard_detail;
    RunningModuleCode running(place);
    auto code = reinterpret_cast<const void*>(transform);
    const std::uint32_t argument = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(var));
    const std::uint32_t* pointer = &argument;
    const std::uint32_t read = mxcsrReadAt(place);
    std::uint32_t scratch;
    double result;
    asm volatile(GAUGEHOST_GUARDED_CALL
                 : "=t"(result), "+a"(code), "+d"(pointer), [scratch] "=m"(scratch)
                 : [count] "i"(1), [read] "m"(read)
                 : "ecx", "ebx", "esi", "edi", "memory", "cc");
    if (guardNotes != 0)
        settleCall(place, 4);
    return result;
}

}  // namespace host
