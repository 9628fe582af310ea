/*
 * Keeps track of which module code is running and turns its faults into one line and the end of
 * the process. The state lies in a ContainmentRecord reached through one pointer, first the host's
 * own and later the supervisor's. The exception handlers and endInModuleCode write the cause there
 * and finish in endWithFault, while settleCall ends the process only for a wrong stack pointer and
 * keeps the lesser faults as findings. containModuleFaults must run on the host's thread before
 * any module code, because the handler compares thread ids with the one it stores.
 */
#include "host/play/containment.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "host/pe/text.h"

namespace host {

namespace containment_detail {

namespace {
ContainmentRecord ownRecord;  // until a supervisor's record is attached
}  // namespace

// attachToSupervisor redirects this pointer, so a reference to the record must not be kept across
// that call.
ContainmentRecord* record = &ownRecord;
std::uint32_t callsAt[ContainmentRecord::MaxPlaces] = {};

// The guarded call's memory (see GAUGEHOST_GUARDED_CALL): where it keeps the stack
// and frame pointers, and what it found, written only when something was wrong.
volatile std::uint32_t guardNotes asm("hostGuardNotes") = 0;
// The asm labels give these variables fixed symbol names for assembler text, and gnu::used keeps
// even those that no C++ code reads.
[[gnu::used]] std::uint32_t guardFrame asm("hostGuardFrame") = 0;
[[gnu::used]] std::uint32_t guardEbp asm("hostGuardEbp") = 0;
// How far the stack pointer ended from where a correct return leaves it: 0 is right, positive
// means too many bytes removed, negative too few.
[[gnu::used]] volatile std::int32_t guardStackLeft asm("hostGuardStackLeft") = 0;
[[gnu::used]] volatile std::uint16_t guardX87Left asm("hostGuardX87Left") = 0;
[[gnu::used]] volatile std::uint32_t guardMxcsrLeft asm("hostGuardMxcsrLeft") = 0;
[[gnu::used]] volatile std::uint32_t guardFlagsLeft asm("hostGuardFlagsLeft") = 0;

// The host's own control words, which every call into module code gets back:
// the x87 control word and the MXCSR (its exception flags clear) as the process
// runs with them, read when it starts and when containment is installed.
[[gnu::used]] std::uint16_t hostX87 asm("hostGuardX87") = 0x037f;
// Like 0x037f for the x87, the usual default with all floating-point exceptions masked; it holds
// until readHostModes has run.
[[gnu::used]] std::uint32_t hostMxcsr asm("hostGuardMxcsr") = 0x1f80;

}  // namespace containment_detail

using namespace containment_detail;

namespace {

// Returns a value only so that it can initialise a constant and thereby run at start-up.
bool readHostModes()
{
    asm volatile("fnstcw %0" : "=m"(hostX87));
    std::uint32_t mxcsr = 0;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    // The low six bits are sticky exception flags, not settings: 0x1fa0, with the inexact flag
    // raised, is kept as 0x1f80.
    hostMxcsr = mxcsr & ~0x3fu;
    return true;
}
[[maybe_unused]] const bool hostModesRead = readHostModes();

// Serves only as the second half of the key in the set of findings already reported.
enum FindingKind : std::uint32_t { X87Finding, SseFinding, DirectionFinding, AlignmentCheckFinding };

// Bit 10 of EFLAGS; the alignment-check flag below is bit 18.
constexpr std::uint32_t DirectionFlag = 0x400;
constexpr std::uint32_t AlignmentCheckFlag = 0x40000;

// A text's index is its CodePlace number, so the order must match that enumeration. The assertion
// below checks only the count.
const char* const FixedPlaceNames[] = {
    "the host's own code",
    "the system's loader (loading the module)",
    "the module's entry routine (loading)",
    "the system's loader (unloading the module)",
    "the module's entry routine (unloading)",
    "module code the host could not name",
    "a thread that the module started",
};
static_assert(std::size(FixedPlaceNames) == FirstNamedPlace);

// A local static is built on first use, so names can be registered even while other static objects
// are still being initialised.
std::map<std::string, CodePlace>& placesByName()
{
    static std::map<std::string, CodePlace> places;
    return places;
}

// Places are numbered in the order they are added. When the table or the text space is full, the
// caller gets UnnamedPlace and the record is unchanged.
CodePlace addPlace(ContainmentRecord& r, const std::string& name)
{
    const std::uint32_t count = r.placeCount;
    if (count >= ContainmentRecord::MaxPlaces || r.textUsed + name.size() + 1 > ContainmentRecord::TextBytes)
        return UnnamedPlace;
    // The terminator is copied too: a name of 3 characters added at offset 10 moves the next free
    // offset to 14.
    std::memcpy(r.texts + r.textUsed, name.c_str(), name.size() + 1);
    r.placeText[count] = r.textUsed;
    r.textUsed += static_cast<std::uint32_t>(name.size() + 1);
    r.placeCount = count + 1;  // the text is complete before the place is counted
    return count;
}

// Must come before any other name is added, because the fixed places have to get the first
// numbers. A nonzero count marks this as done.
void ensureFixedPlaces()
{
    if (record->placeCount != 0)
        return;
    record->signature = ContainmentRecord::Signature;
    for (const char* name : FixedPlaceNames)
        placesByName()[name] = addPlace(*record, name);
}

bool isSupervised = false;
DWORD hostThread = 0;  // the one thread the host runs on
void* systemLoaderImage = nullptr;  // ntdll, where the loader's own code lies

std::vector<std::string> findings;
std::set<std::pair<CodePlace, std::uint32_t>> reported;

// An unknown code gets a general phrase; faultLine prints the number beside it, so nothing is
// lost.
const char* describe(std::uint32_t code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned access";
    case EXCEPTION_IN_PAGE_ERROR: return "page error";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    case EXCEPTION_SINGLE_STEP: return "single-step trap";
    case EXCEPTION_GUARD_PAGE: return "guard page touched";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    case EXCEPTION_INVALID_HANDLE: return "invalid handle";
    case EXCEPTION_NONCONTINUABLE_EXCEPTION: return "continued after a non-continuable exception";
    case EXCEPTION_INVALID_DISPOSITION: return "invalid exception handler result";
    case EXCEPTION_FLT_INVALID_OPERATION: return "floating-point invalid operation";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "floating-point division by zero";
    case EXCEPTION_FLT_OVERFLOW: return "floating-point overflow";
    case EXCEPTION_FLT_UNDERFLOW: return "floating-point underflow";
    case EXCEPTION_FLT_INEXACT_RESULT: return "floating-point inexact result";
    case EXCEPTION_FLT_DENORMAL_OPERAND: return "floating-point denormal operand";
    case EXCEPTION_FLT_STACK_CHECK: return "floating-point stack fault";
    case STATUS_FLOAT_MULTIPLE_TRAPS: return "floating-point fault";
    case STATUS_FLOAT_MULTIPLE_FAULTS: return "floating-point fault";
    case 0xC0000374: return "heap corruption";
    case 0xC0000409: return "stack buffer overrun";
    default: return "an exception the host does not know";
    }
}

// A fault of the processor or the system: an error or warning, not an
// application's own exception code (those carry the customer bit).
bool isFault(DWORD code)
{
    // 0xC0000005 (access violation) passes. 0xE06D7363, a C++ exception of the Microsoft runtime,
    // has the customer bit and does not, and neither does 0x40010006, which lacks the top bit.
    return (code & 0x80000000u) != 0 && (code & 0x20000000u) == 0;
}

// An image's allocation base equals its module handle, so the comparison covers every section of
// ntdll. Before containModuleFaults has run, the answer is false.
bool inSystemLoader(const void* address)
{
    MEMORY_BASIC_INFORMATION memory;
    return systemLoaderImage != nullptr && VirtualQuery(address, &memory, sizeof memory) != 0 &&
           memory.Type == MEM_IMAGE && memory.AllocationBase == systemLoaderImage;
}

// Ends the process for a fault recorded in the record: under a supervisor, which
// reports it, without another word; otherwise with the fault line.
[[noreturn]] void endWithFault(ContainmentRecord& r, ContainmentRecord::Outcome outcome)
{
    // Set after the callers have filled in the cause, so whoever sees the outcome finds the
    // details in place.
    r.outcome = outcome;
    if (isSupervised)
        TerminateProcess(GetCurrentProcess(), 2);
    const std::string line = "gaugehost: " + faultLine(r) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    // Skips atexit handlers and static destructors, which should not run in a process that has
    // just faulted. The exit code is 2 on both paths.
    std::_Exit(2);
}

// A vectored handler runs before the handlers on the stack, so a fault in module code ends the
// process even where the module would have caught it itself.
LONG CALLBACK onException(EXCEPTION_POINTERS* info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    ContainmentRecord& r = *record;
    // Exceptions that programs raise for their own purposes go on to their usual handlers.
    if (!isFault(code))
        return EXCEPTION_CONTINUE_SEARCH;
    // On another thread, the recorded place tells only what the host's thread was doing, so it is
    // replaced before it is used.
    if (GetCurrentThreadId() != hostThread)
        r.running = ModuleThread;
    const CodePlace place = r.running;
    if (place == NoModuleCode)
        return EXCEPTION_CONTINUE_SEARCH;  // the host's own code
    const void* address = info->ExceptionRecord->ExceptionAddress;
    r.exceptionCode = code;
    r.exceptionAddress = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
    // While the loader runs, the entry routine is named only for a fault outside the loader's own code.
    if ((place == EntryLoading || place == EntryUnloading) && inSystemLoader(address))
        r.running = place == EntryLoading ? LoaderLoading : LoaderUnloading;
    endWithFault(r, ContainmentRecord::Faulted);
}

// Gets what no handler took, including the codes that onException passes on. The running place
// decides whether the host or the module is named.
LONG WINAPI onUnhandled(EXCEPTION_POINTERS* info)
{
    ContainmentRecord& r = *record;
    r.exceptionCode = info->ExceptionRecord->ExceptionCode;
    r.exceptionAddress =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(info->ExceptionRecord->ExceptionAddress));
    endWithFault(r, r.running == NoModuleCode ? ContainmentRecord::HostFaulted : ContainmentRecord::Faulted);
}

// Each place reports each kind once, with the values first seen, so a routine that leaves the same
// mode changed on a thousand calls gives one line.
void addFinding(CodePlace place, FindingKind kind, const std::string& what)
{
    if (reported.insert({place, kind}).second)
        findings.push_back(placeName(*record, place) + " " + what + "; the host put it back");
}

}  // namespace

// The same name always gets the same number once it is stored. A name that did not fit is not
// remembered and is tried again on the next call.
CodePlace placeNamed(const std::string& name)
{
    ensureFixedPlaces();
    auto& places = placesByName();
    const auto found = places.find(name);
    if (found != places.end())
        return found->second;
    const CodePlace place = addPlace(*record, name);
    if (place != UnnamedPlace)
        places[name] = place;
    return place;
}

// The record may be shared with another process, so the number and the text offset are both tested
// before use, and strnlen stops at the end of the text space even without a terminator.
std::string placeName(const ContainmentRecord& r, CodePlace place)
{
    if (place >= r.placeCount || place >= ContainmentRecord::MaxPlaces ||
        r.placeText[place] >= ContainmentRecord::TextBytes)
        return FixedPlaceNames[UnnamedPlace];
    return std::string(r.texts + r.placeText[place],
                       strnlen(r.texts + r.placeText[place], ContainmentRecord::TextBytes - r.placeText[place]));
}

// Texts and offsets are copied as they stand, so place numbers already handed out, and the map
// from names to them, remain valid in the shared record.
void attachToSupervisor(ContainmentRecord& shared)
{
    ensureFixedPlaces();
    const ContainmentRecord& own = *record;
    // The count is zero during the copy and set after the texts, so a reader that goes by it does
    // not meet a place without its name.
    shared.placeCount = 0;
    std::memcpy(shared.texts, own.texts, own.textUsed);
    std::memcpy(shared.placeText, own.placeText, own.placeCount * sizeof own.placeText[0]);
    shared.textUsed = own.textUsed;
    shared.running = own.running;
    shared.outcome = ContainmentRecord::Working;
    shared.placeCount = own.placeCount;
    shared.signature = ContainmentRecord::Signature;
    // Switched only when the copy is complete; from here on, faults and new places go into the
    // shared record.
    record = &shared;
    isSupervised = true;
}

// Later calls do nothing, so the first caller's thread stays the host's thread.
void containModuleFaults()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    readHostModes();
    hostThread = GetCurrentThreadId();
    ensureFixedPlaces();
    systemLoaderImage = GetModuleHandleW(L"ntdll.dll");
    // Installed after the thread id, the places and the loader's address are set, since the
    // handler may need them at once. The 1 puts it ahead of the vectored handlers registered
    // before it.
    AddVectoredExceptionHandler(1, onException);
    SetUnhandledExceptionFilter(onUnhandled);  // the host's own faults too: one line, never a debugger
}

// An exception code of 0 means the cause is the text in detail, as endInModuleCode leaves it.
// Otherwise the line ends like "access violation (0xc0000005 at 0x10001234)".
std::string faultLine(const ContainmentRecord& r)
{
    const std::string what = r.exceptionCode != 0 ? std::string(describe(r.exceptionCode)) + " (" +
                                                        hex(r.exceptionCode, 8) + " at " + hex(r.exceptionAddress, 8) + ")"
                                                  : std::string(r.detail, strnlen(r.detail, sizeof r.detail));
    if (r.outcome == ContainmentRecord::HostFaulted)
        return "the host faulted in its own code, outside the module's: " + what;
    return faultOpening(r, r.running) + ": " + what;
}

std::string faultOpening(const ContainmentRecord& r, CodePlace place)
{
    if (place == LoaderLoading || place == LoaderUnloading)
        return std::string("the system's loader faulted while ") + (place == LoaderLoading ? "loading" : "unloading") +
               " the module, outside the module's code";
    return "the module faulted in " + placeName(r, place);
}

// For faults found without an exception. Clearing the code makes faultLine use the text, which is
// cut to the size of detail; the call does not return.
void endInModuleCode(const std::string& what)
{
    ContainmentRecord& r = *record;
    r.exceptionCode = 0;
    std::snprintf(r.detail, sizeof r.detail, "%s", what.c_str());
    endWithFault(r, ContainmentRecord::Faulted);
}

// Empties the list but not the set of reported kinds, so a finding already taken does not come up
// again.
std::vector<std::string> takeModuleFindings()
{
    return std::exchange(findings, {});
}

std::size_t moduleFindingCount()
{
    return findings.size();
}

// Judges what the guarded call noted, after module code has returned. A wrong stack pointer ends
// the process, so the checks below it run only with the stack in order.
void containment_detail::settleCall(CodePlace place, std::uint32_t argumentBytes)
{
    const std::uint32_t notes = guardNotes;
    // The notes are written only when something is wrong, so without this reset the next call
    // would inherit them.
    guardNotes = 0;
    if ((notes & StackNote) != 0) {
        // With 12 bytes of arguments, -12 left gives 0 removed, as when a routine leaves the
        // arguments to its caller. With -16 the result is -4: it returned 4 bytes below where it
        // was called.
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
    // One note covers both flags, so each is tested by itself and both may be reported.
    if ((notes & FlagsNote) != 0 && (guardFlagsLeft & DirectionFlag) != 0)
        addFinding(place, DirectionFinding, "left the direction flag set");
    if ((notes & FlagsNote) != 0 && (guardFlagsLeft & AlignmentCheckFlag) != 0)
        addFinding(place, AlignmentCheckFinding, "left the alignment-check flag set");
}

// Returns the module's handle, or null where loading failed. Arguments travel as 32-bit words, so
// the path goes as a narrowed pointer and its string must live until the call returns.
void* loadModuleContained(const std::wstring& systemPath, bool runEntry)
{
    const auto name = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(systemPath.c_str()));
    // With DONT_RESOLVE_DLL_REFERENCES the module is mapped without running its entry routine or
    // loading its imports, so the place named is the loader and not the entry routine.
    const std::uint32_t module =
        runEntry ? callModuleRoutine(EntryLoading, reinterpret_cast<const void*>(&LoadLibraryW), name)
                 : callModuleRoutine(LoaderLoading, reinterpret_cast<const void*>(&LoadLibraryExW), name, 0,
                                     DONT_RESOLVE_DLL_REFERENCES);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(module));
}

// Freeing the last reference runs the entry routine once more, hence the place. The result of
// FreeLibrary is not passed on.
void unloadModuleContained(void* module)
{
    callModuleRoutine(EntryUnloading, reinterpret_cast<const void*>(&FreeLibrary),
                      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(module)));
}

}  // namespace host
