/*
 * Turns a processor or system exception in module code into the end of the process, naming the
 * place that the guard record says was running. A vectored handler sees exceptions first and acts
 * on faults of module code; the unhandled-exception filter takes what is left, the host's own
 * faults among them. Both fill in the code and address and meet in endWithFault, as do the two
 * endings for what the host finds itself. The fault line is built from a record alone, so a
 * supervisor can word it from shared memory. containModuleFaults must run first, on the host's own
 * thread.
 */
#include "host/guard/faults.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/files/errors.h"
#include "host/guard/calls.h"
#include "host/pe/text.h"

namespace host {

namespace {

DWORD hostThread = 0;  // the one thread the host runs on
void* systemLoaderImage = nullptr;  // ntdll, where the loader's own code lies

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
    // Windows raises SSE floating-point exceptions under these two codes, which do not say which
    // condition it was; hence the general text.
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
    // The top bit is set for warnings and errors, bit 29 for an application's code. So 0xC0000005
    // and 0x80000003 are faults, while 0xE06D7363, a Microsoft C++ throw, has both bits and is
    // left to its handlers.
    return (code & 0x80000000u) != 0 && (code & 0x20000000u) == 0;
}

bool inSystemLoader(const void* address)
{
    // For a mapped image the allocation base equals the module handle, which is what
    // systemLoaderImage holds. An address that VirtualQuery refuses, or that lies in no image,
    // counts as outside the loader.
    MEMORY_BASIC_INFORMATION memory;
    return systemLoaderImage != nullptr && VirtualQuery(address, &memory, sizeof memory) != 0 &&
           memory.Type == MEM_IMAGE && memory.AllocationBase == systemLoaderImage;
}

// Ends the process for a fault recorded in the record: under a supervisor, which
// reports it, without another word; otherwise with the fault line.
[[noreturn]] void endWithFault(GuardRecord& r, GuardRecord::Outcome outcome)
{
    r.outcome = outcome;
    // TerminateProcess runs no exit handlers and no DLL detach routines, so the module gets no
    // further turn. This path also allocates nothing, unlike the building of the line below.
    if (isSupervised())
        TerminateProcess(GetCurrentProcess(), ExitUnusable);
    const std::string line = "gaugehost: " + faultLine(r) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    // _Exit runs no atexit handlers or static destructors and need not flush streams, hence the
    // flush before it.
    std::_Exit(ExitUnusable);
}

// The record holds addresses in 32 bits; a wider one would lose its upper half here.
std::uint32_t word(const void* address)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

// Vectored handlers run before any frame's own __except, so a fault that the module would have
// caught itself still ends the process.
LONG CALLBACK onException(EXCEPTION_POINTERS* info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    GuardRecord& r = *guard_detail::record;
    if (!isFault(code))
        return EXCEPTION_CONTINUE_SEARCH;
    // The running place describes the host's thread only. Overwriting it makes a fault on another
    // thread pass the test below even while the host is in its own code.
    if (GetCurrentThreadId() != hostThread)
        r.running = ModuleThread;
    const CodePlace place = r.running;
    if (place == NoModuleCode)
        return EXCEPTION_CONTINUE_SEARCH;  // the host's own code
    const void* address = info->ExceptionRecord->ExceptionAddress;
    r.exceptionCode = code;
    r.exceptionAddress = word(address);
    // While the loader runs, the entry routine is named only for a fault outside the loader's own code.
    if ((place == EntryLoading || place == EntryUnloading) && inSystemLoader(address))
        r.running = place == EntryLoading ? LoaderLoading : LoaderUnloading;
    endWithFault(r, GuardRecord::Faulted);
}

// Gets what onException passed on and no frame handled, including codes that isFault refuses, such
// as an uncaught C++ exception. The running place decides whether the host or the module is
// blamed.
LONG WINAPI onUnhandled(EXCEPTION_POINTERS* info)
{
    GuardRecord& r = *guard_detail::record;
    r.exceptionCode = info->ExceptionRecord->ExceptionCode;
    r.exceptionAddress = word(info->ExceptionRecord->ExceptionAddress);
    endWithFault(r, r.running == NoModuleCode ? GuardRecord::HostFaulted : GuardRecord::Faulted);
}

}  // namespace

void containModuleFaults()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    guard_detail::readHostModes();
    // The calling thread becomes the host's; faults on any other are put down to the module.
    hostThread = GetCurrentThreadId();
    nameFixedPlaces();
    systemLoaderImage = GetModuleHandleW(L"ntdll.dll");
    // The nonzero first argument puts this handler ahead of those registered so far.
    AddVectoredExceptionHandler(1, onException);
    SetUnhandledExceptionFilter(onUnhandled);  // the host's own faults too: one line, never a debugger
}

std::string faultLine(const GuardRecord& r)
{
    // The detail is already the whole line here. strnlen bounds the read, since a record in shared
    // memory may lack its terminator.
    if (r.outcome == GuardRecord::Misbehaved)
        return std::string(r.detail, strnlen(r.detail, sizeof r.detail));
    const std::string what = r.exceptionCode != 0 ? std::string(describe(r.exceptionCode)) + " (" +
                                                        hex(r.exceptionCode, 8) + " at " + hex(r.exceptionAddress, 8) + ")"
                                                  : std::string(r.detail, strnlen(r.detail, sizeof r.detail));
    if (r.outcome == GuardRecord::HostFaulted)
        return "the host faulted in its own code, outside the module's: " + what;
    return faultOpening(r, r.running) + ": " + what;
}

std::string faultOpening(const GuardRecord& r, CodePlace place)
{
    if (place == LoaderLoading || place == LoaderUnloading)
        return std::string("the system's loader faulted while ") + (place == LoaderLoading ? "loading" : "unloading") +
               " the module, outside the module's code";
    return "the module faulted in " + placeName(r, place);
}

void endInModuleCode(const std::string& what)
{
    GuardRecord& r = *guard_detail::record;
    // A zero code makes faultLine use the detail; any other value would be described in its place.
    r.exceptionCode = 0;
    std::snprintf(r.detail, sizeof r.detail, "%s", what.c_str());
    endWithFault(r, GuardRecord::Faulted);
}

void endForMisbehaviour(const std::string& line)
{
    GuardRecord& r = *guard_detail::record;
    r.exceptionCode = 0;
    // Cut to 255 characters and terminated. faultLine adds no place to this text, so the caller
    // must have named it.
    std::snprintf(r.detail, sizeof r.detail, "%s", line.c_str());
    endWithFault(r, GuardRecord::Misbehaved);
}

}  // namespace host
