// Calls into module code. The host runs a module's code (its entry routine,
// through the system's loader; the gauge routines; the transforms) only at a
// named place (host/guard/record.h) and only through the calls below, which put
// back, after each call, what is the host's: the x87 and SSE control words, the
// direction and alignment-check flags and the x87 register stack (a module that
// changed them is warned of once per routine, host/guard/findings.h), and the
// stack pointer and the registers that a routine must keep (a routine that
// removed the wrong number of bytes from the stack has faulted,
// host/guard/faults.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "contract/records.h"
#include "host/guard/record.h"

namespace host {

namespace guard_detail {

// What the guarded call found and put right, noted only when something was wrong.
enum GuardNote : std::uint32_t { StackNote = 1, X87Note = 2, SseNote = 4, FlagsNote = 8, X87StackNote = 16 };
extern volatile std::uint32_t guardNotes asm("hostGuardNotes");
// Reports what the guard put right after a call of `code` at `place` (a wrong
// stack ends the process); `results`: the values it must leave on the x87
// register stack, 1 for a transform, 0 for a routine.
void settleCall(CodePlace place, const void* code, std::uint32_t argumentBytes, std::uint32_t results);
// Reads the host's control words, which every call gets back; before any module code runs.
bool readHostModes();

// Calls at each place so far: a transform's MXCSR and x87 stack depth are read
// (which costs more than a whole transform call on some processors) on its first
// 16 calls and on every 1024th; they are put back after every call.
extern std::uint32_t callsAt[GuardRecord::MaxPlaces];
inline std::uint32_t sampledCallAt(CodePlace place)
{
    const std::uint32_t calls = ++callsAt[place & (GuardRecord::MaxPlaces - 1)];
    return calls <= 16 || calls % 1024 == 0 ? 1 : 0;
}

// The guarded call: remembers the stack and frame pointers, pushes the arguments,
// calls the stdcall routine in eax, then puts back the stack pointer (noting a
// routine that removed the wrong number of bytes), the frame pointer, the x87
// control word, the MXCSR (read first where asked), the direction and
// alignment-check flags and the x87 register stack, noting what it had to put
// right in hostGuardNotes. A routine must leave the x87 stack as it found it, a
// transform with its result added: one that leaves values there would make later
// x87 arithmetic overflow the eight registers into NaN. After every call the
// result (a transform's) is taken off and every register marked empty (emms,
// which costs nothing measurable, where reading the stack's depth costs about
// 4 ns); the depth is checked where %[read] asks, as the MXCSR is, around every
// routine call (where an empty top register is checked too, for a routine that
// filled all eight) and a transform's first 16 calls and every 1024th. The other
// registers a routine must keep are given to the compiler as clobbered, so a
// routine that clobbers them does no harm. Calls into module code do not nest.
// What is read only where asked sits off the straight path, behind one branch.
// Operands: %[code] in eax, %[arguments] in edx, %[count] and %[results] (the
// values it leaves on the x87 stack: 1 for a transform, 0 for a routine;
// constants), %[read], %[scratch] and %[result] (memory; the result's double).
// The guarded call leaves every x87 register empty, so the compiler keeps nothing there across it.
#define GAUGEHOST_X87_REGISTERS "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"

#define GAUGEHOST_GUARDED_CALL                                       \
    "testl $1, %[read]\n\t"                                      \
    "jz 12f\n\t"                                                 \
    "fnstsw hostGuardStatusBefore\n"                             \
    "12:\n\t"                                                    \
    "movl %%ebp, hostGuardEbp\n\t"                               \
    "movl %%esp, hostGuardFrame\n\t"                             \
    ".set hostGuardArgument, %c[count]\n\t"                      \
    ".rept %c[count]\n\t"                                        \
    ".set hostGuardArgument, hostGuardArgument - 1\n\t"          \
    "pushl hostGuardArgument*4(%%edx)\n\t"                       \
    ".endr\n\t"                                                  \
    "call *%%eax\n\t"                                            \
    "cmpl hostGuardFrame, %%esp\n\t"                             \
    "jne 5f\n"                                                   \
    "1:\n\t"                                                     \
    "movl hostGuardEbp, %%ebp\n\t"                               \
    "fnstcw %[scratch]\n\t"                                      \
    "movw %[scratch], %%cx\n\t"                                  \
    "cmpw hostGuardX87, %%cx\n\t"                                \
    "jne 6f\n"                                                   \
    "2:\n\t"                                                     \
    "testl $1, %[read]\n\t"                                      \
    "jnz 7f\n"                                                   \
    "3:\n\t"                                                     \
    "ldmxcsr hostGuardMxcsr\n\t"                                 \
    "pushfl\n\t"                                                 \
    "popl %%ecx\n\t"                                             \
    "testl $0x40400, %%ecx\n\t"                                  \
    "jnz 8f\n"                                                   \
    "4:\n\t"                                                     \
    ".if %c[results]\n\t"                                        \
    "fstpl %[result]\n\t"                                        \
    ".endif\n\t"                                                 \
    "emms\n\t"                                                   \
    "jmp 9f\n"                                                   \
    "5:\n\t"                                                     \
    "movl %%esp, %%ecx\n\t"                                      \
    "subl hostGuardFrame, %%ecx\n\t"                             \
    "movl %%ecx, hostGuardStackLeft\n\t"                         \
    "movl hostGuardFrame, %%esp\n\t"                             \
    "orl $1, hostGuardNotes\n\t"                                 \
    "jmp 1b\n"                                                   \
    "6:\n\t"                                                     \
    "movw %%cx, hostGuardX87Left\n\t"                            \
    "fnclex\n\t"                                                 \
    "fldcw hostGuardX87\n\t"                                     \
    "orl $2, hostGuardNotes\n\t"                                 \
    "jmp 2b\n"                                                   \
    "7:\n\t"                                                     \
    "fnstsw %[scratch]\n\t"                                      \
    "movw %[scratch], %%cx\n\t"                                  \
    "andw $0x3800, %%cx\n\t"                                     \
    "negw %%cx\n\t"                                              \
    "addw hostGuardStatusBefore, %%cx\n\t"                       \
    "andw $0x3800, %%cx\n\t"                                     \
    "cmpw $(%c[results] << 11), %%cx\n\t"                        \
    "jne 10f\n\t"                                                \
    ".if %c[results] == 0\n\t"                                   \
    "fxam\n\t"                                                   \
    "fnstsw %[scratch]\n\t"                                      \
    "movw %[scratch], %%cx\n\t"                                  \
    "andw $0x4500, %%cx\n\t"                                     \
    "cmpw $0x4100, %%cx\n\t"                                     \
    "jne 10f\n\t"                                                \
    ".endif\n"                                                   \
    "11:\n\t"                                                    \
    "stmxcsr %[scratch]\n\t"                                     \
    "movl %[scratch], %%ecx\n\t"                                 \
    "xorl hostGuardMxcsr, %%ecx\n\t"                             \
    "testl $0xffc0, %%ecx\n\t"                                   \
    "jz 3b\n\t"                                                  \
    "movl %[scratch], %%ecx\n\t"                                 \
    "movl %%ecx, hostGuardMxcsrLeft\n\t"                         \
    "orl $4, hostGuardNotes\n\t"                                 \
    "jmp 3b\n"                                                   \
    "8:\n\t"                                                     \
    "movl %%ecx, hostGuardFlagsLeft\n\t"                         \
    "andl $0xfffbfbff, %%ecx\n\t"                                \
    "pushl %%ecx\n\t"                                            \
    "popfl\n\t"                                                  \
    "orl $8, hostGuardNotes\n\t"                                 \
    "jmp 4b\n"                                                   \
    "10:\n\t"                                                    \
    "fnstenv hostGuardX87Env\n\t"                                \
    "fldcw hostGuardX87\n\t"                                     \
    "orl $16, hostGuardNotes\n\t"                                \
    "jmp 11b\n"                                                  \
    "9:"

}  // namespace guard_detail

// Calls after which the host had to put something back (host/guard/findings.h).
std::size_t repairedCallCount();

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
    double unused;
    asm volatile(GAUGEHOST_GUARDED_CALL
                 : "+a"(word), "+d"(pointer), [scratch] "=m"(scratch), [result] "=m"(unused)
                 : [count] "i"(count), [results] "i"(0), [read] "m"(read)
                 : "ecx", "ebx", "esi", "edi", "memory", "cc", GAUGEHOST_X87_REGISTERS);
    if (guardNotes != 0)
        settleCall(place, routine, count * 4, 0);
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
    const std::uint32_t read = sampledCallAt(place);
    std::uint32_t scratch;
    double result;
    asm volatile(GAUGEHOST_GUARDED_CALL
                 : "+a"(code), "+d"(pointer), [scratch] "=m"(scratch), [result] "=m"(result)
                 : [count] "i"(1), [results] "i"(1), [read] "m"(read)
                 : "ecx", "ebx", "esi", "edi", "memory", "cc", GAUGEHOST_X87_REGISTERS);
    if (guardNotes != 0)
        settleCall(place, reinterpret_cast<const void*>(transform), 4, 1);
    return result;
}

}  // namespace host
