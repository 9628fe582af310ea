// Containment of module code. The host runs a module's code (its entry routine,
// through the system's loader; the gauge routines; the transforms) only at a
// named place and only through the calls below, which
// - keep the number of the place now running where a supervising process can
//   read it (the ContainmentRecord), so that however the process ends (a fault,
//   a stack overflow, a destroyed stack pointer, a kill) the code can be named;
// - put back, after each call, what is the host's: the x87 and SSE control words
//   and the direction and alignment-check flags (a module that changed them is
//   reported once, as a finding), and the stack pointer and the registers that a
//   routine must keep (a routine that removed the wrong number of bytes from the
//   stack is a fault);
// - end the process with one line naming the code when the code faults.
//
// Entering a place is one store, leaving it a store and an increment, so that a
// transform can be called this way at every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contract/records.h"

namespace host {

// A place where the host runs module code, by number; 0 is none (the host's own code).
using CodePlace = std::uint32_t;

inline constexpr CodePlace NoModuleCode = 0;
// The places that every process has; the others are numbered as they are named.
enum FixedPlace : CodePlace {
    LoaderLoading = 1,    // the system's loader, while it maps and relocates the module
    EntryLoading,         // the module's entry routine, as the loader runs it
    LoaderUnloading,
    EntryUnloading,
    UnnamedPlace,         // any further place once the record's table is full
    ModuleThread,         // a thread that the module started (the host runs on one thread)
    FirstNamedPlace,
};

// What a process that runs module code keeps where its supervisor can read it,
// even after the process has ended without running a handler of its own. The
// texts of the places are written before their code first runs.
struct ContainmentRecord {
    static constexpr std::uint32_t Signature = 0x52434847;  // "GHCR"
    static constexpr std::uint32_t MaxPlaces = 16384;
    static constexpr std::uint32_t TextBytes = 1u << 20;

    enum Outcome : std::uint32_t { Working, Finished, Faulted, HostFaulted };

    std::uint32_t signature;
    volatile CodePlace running;        // the module code now running, NoModuleCode for none
    volatile std::uint32_t returns;    // calls into module code that have returned
    volatile std::uint32_t outcome;
    std::uint32_t exitCode;            // Finished: the process's exit code
    std::uint32_t exceptionCode;       // Faulted, HostFaulted: the exception; 0 for a fault the host found
    std::uint32_t exceptionAddress;
    char detail[256];                  // a fault the host found itself: what the code did
    volatile std::uint32_t placeCount;
    std::uint32_t textUsed;
    std::uint32_t placeText[MaxPlaces];  // each place's text, as an offset into `texts`
    char texts[TextBytes];
};

namespace containment_detail {
extern ContainmentRecord* record;  // never null: this process's own record until attached
}

// The number of the place with this text, named now if it is new.
CodePlace placeNamed(const std::string& name);
// The text of a place ("the x input transform of element 1 (SliderElement)").
std::string placeName(const ContainmentRecord& record, CodePlace place);

// Makes `shared` (zeroed memory that a supervisor reads) this process's record
// from now on: a fault then only fills in the record and ends the process, and
// the supervisor reports it. Before any module code runs.
void attachToSupervisor(ContainmentRecord& shared);

// Installs the fault handler; once per process, before any module code runs.
void containModuleFaults();

// What tells how the code at the record's place faulted (the error line without
// the program's name), and its opening alone ("the module faulted in the gauge
// routine GaugeHeader.onInstall").
std::string faultLine(const ContainmentRecord& record);
std::string faultOpening(const ContainmentRecord& record, CodePlace place);

// Ends the process: the module's code at the place now running did `what`
// ("it called host service slot 0x18, which this host does not provide").
[[noreturn]] void endInModuleCode(const std::string& what);

// Findings about the module's manners (a control word or flag it left changed),
// each once per place and kind, in the order met; taking them empties the list.
std::vector<std::string> takeModuleFindings();
std::size_t moduleFindingCount();

// The module code at `place` is running while the scope lasts.
class RunningModuleCode {
public:
    explicit RunningModuleCode(CodePlace place)
        : record_(*containment_detail::record), enclosing_(record_.running)
    {
        record_.running = place;
    }
    explicit RunningModuleCode(const std::string& name) : RunningModuleCode(placeNamed(name)) {}
    ~RunningModuleCode()
    {
        record_.running = enclosing_;
        record_.returns = record_.returns + 1;
    }
    RunningModuleCode(const RunningModuleCode&) = delete;
    RunningModuleCode& operator=(const RunningModuleCode&) = delete;

private:
    ContainmentRecord& record_;
    CodePlace enclosing_;
};

namespace containment_detail {

// What the guarded call found and put right, noted only when something was wrong.
enum GuardNote : std::uint32_t { StackNote = 1, X87Note = 2, SseNote = 4, FlagsNote = 8 };
extern volatile std::uint32_t guardNotes asm("hostGuardNotes");
// Reports what the guard put right at `place` (a wrong stack ends the process).
void settleCall(CodePlace place, std::uint32_t argumentBytes);

// Calls at each place so far: a transform's MXCSR is read (which costs more than
// a whole transform call on some processors) on its first 16 calls and on every
// 1024th; it is put back after every call.
extern std::uint32_t callsAt[ContainmentRecord::MaxPlaces];
inline std::uint32_t mxcsrReadAt(CodePlace place)
{
    const std::uint32_t calls = ++callsAt[place & (ContainmentRecord::MaxPlaces - 1)];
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

}  // namespace containment_detail

// Calls a stdcall routine of the module that takes these words and returns one.
template <class... Words>
std::uint32_t callModuleRoutine(CodePlace place, const void* routine, Words... words)
{
    using namespace containment_detail;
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
    using namespace containment_detail;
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

// The system's loader maps the module at `systemPath` (see host/files/paths.h)
// and, with `runEntry`, runs its entry routine; null, with the error in
// GetLastError, where it refuses. Unloading runs the entry routine again (if it
// ran at loading). A fault in the loader's own code is named as the loader's.
void* loadModuleContained(const std::wstring& systemPath, bool runEntry);
void unloadModuleContained(void* module);

}  // namespace host
