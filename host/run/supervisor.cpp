// The supervisor in three steps: start the worker (its shared record, its command
// line, a job that ends it with this process), watch it (until it ends or a call
// into module code outlives the time limit) and report how it ended.
#include "host/run/supervisor.h"
#include "host/run/worker.h"

#include "host/files/errors.h"
#include "host/files/handle.h"
#include "host/files/paths.h"
#include "host/guard/faults.h"
#include "host/guard/record.h"
#include "host/guard/time_limit.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <stdexcept>

namespace host::run {

namespace {

struct ViewUnmapper {
    void operator()(void* view) const { UnmapViewOfFile(view); }
};

std::runtime_error cannotStart(const std::string& what)
{
    return std::runtime_error("cannot start the worker process: " + what + ": " + windowsErrorText(GetLastError()));
}

// The arguments after the program's name, exactly as this process was given
// them; the program's name ends where the C library's parser ends it (at the
// closing quote of a quoted name, or else at the first blank).
std::wstring argumentsAfterProgramName()
{
    const wchar_t* at = GetCommandLineW();
    if (*at == L'"') {
        ++at;
        while (*at != L'\0' && *at != L'"')
            ++at;
        if (*at == L'"')
            ++at;
    } else {
        while (*at != L'\0' && *at != L' ' && *at != L'\t')
            ++at;
    }
    while (*at == L' ' || *at == L'\t')
        ++at;
    return at;
}

std::wstring thisProgram()
{
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        throw cannotStart("cannot find gaugehost's own file");
    path.resize(length);
    return path;
}

// An inheritable copy of one of this process's standard handles (null where it has none).
Handle inheritableCopy(DWORD which)
{
    const HANDLE original = GetStdHandle(which);
    HANDLE copy = nullptr;
    if (original == nullptr || original == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return Handle(nullptr);
    return Handle(copy);
}

// The worker's record, in memory that the worker inherits and maps too.
struct SharedRecord {
    Handle mapping;
    std::unique_ptr<void, ViewUnmapper> view;
    const GuardRecord& record() const { return *static_cast<const GuardRecord*>(view.get()); }
};

SharedRecord shareRecord()
{
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    SharedRecord shared{Handle(CreateFileMappingW(INVALID_HANDLE_VALUE, &inheritable, PAGE_READWRITE, 0,
                                                  sizeof(GuardRecord), nullptr)),
                        nullptr};
    if (!shared.mapping)
        throw cannotStart("no memory to share with it");
    shared.view.reset(MapViewOfFile(shared.mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(GuardRecord)));
    if (!shared.view)
        throw cannotStart("no memory to share with it");
    return shared;
}

// A started worker: it ends with this process, as the job kills what it holds when
// its last handle closes.
struct StartedWorker {
    Handle job, process;
};

StartedWorker startWorker(const SharedRecord& shared)
{
    const std::wstring program = thisProgram();
    wchar_t handleText[16];  // the mapping's handle, inherited, in hexadecimal
    std::swprintf(handleText, 16, L"%lx",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(shared.mapping.get())));
    std::wstring commandLine =
        L"\"" + program + L"\" " + wideText(WorkerArgument) + handleText + L" " + argumentsAfterProgramName();

    const Handle input = inheritableCopy(STD_INPUT_HANDLE);
    const Handle output = inheritableCopy(STD_OUTPUT_HANDLE);
    const Handle error = inheritableCopy(STD_ERROR_HANDLE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = error.get();

    StartedWorker worker{Handle(CreateJobObjectW(nullptr, nullptr)), nullptr};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!worker.job ||
        !SetInformationJobObject(worker.job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        throw cannotStart("cannot tie it to this process");

    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &started))
        throw cannotStart("Windows refused");
    worker.process.reset(started.hProcess);
    const Handle thread(started.hThread);
    if (!AssignProcessToJobObject(worker.job.get(), worker.process.get())) {
        TerminateProcess(worker.process.get(), ExitUnusable);
        throw cannotStart("cannot tie it to this process");
    }
    ResumeThread(thread.get());
    return worker;
}

// How the worker ended: by itself (its record says how, if it could), or killed
// here for the call at `overran`, which outlived the time limit.
struct WorkerEnd {
    CodePlace overran = NoModuleCode;
    DWORD exitCode = 0;
};

WorkerEnd watchWorker(const StartedWorker& worker, const GuardRecord& record, double timeLimitSeconds)
{
    WorkerEnd end;
    CallWatch watch(record, timeLimitSeconds);
    while (WaitForSingleObject(worker.process.get(), 20) == WAIT_TIMEOUT) {
        const CodePlace running = watch.overrun(GetTickCount64());
        if (running == NoModuleCode)
            continue;
        TerminateProcess(worker.process.get(), ExitUnusable);
        WaitForSingleObject(worker.process.get(), INFINITE);
        if (record.outcome == GuardRecord::Working)  // else it ended by itself meanwhile
            end.overran = running;
        break;
    }
    GetExitCodeProcess(worker.process.get(), &end.exitCode);
    return end;
}

// How the worker ended, when this process has something to say about it: the
// error without the program's name, which its line on standard error puts first.
std::string endReport;

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", value);
    return text;
}

std::string exitCodeText(DWORD code)
{
    char text[32];
    std::snprintf(text, sizeof text, code > 0xFFFF ? "0x%08lx" : "%lu", static_cast<unsigned long>(code));
    return text;
}

// What to say of an end that the worker did not report as finished; empty when it did.
std::string endText(const GuardRecord& record, const WorkerEnd& end, double timeLimitSeconds)
{
    if (end.overran != NoModuleCode)
        return "the module did not return from " + placeName(record, end.overran) + " within " +
               seconds(timeLimitSeconds) + " (the time limit, which --time-limit SECONDS sets)";
    switch (record.outcome) {
    case GuardRecord::Finished:
        return {};
    case GuardRecord::Faulted:
    case GuardRecord::HostFaulted:
    case GuardRecord::Misbehaved:
        return faultLine(record);
    default:
        break;
    }
    // Ended without a word: nothing in the worker could run any more (a destroyed
    // stack pointer), or something outside killed it. Wine gives both an exit code of
    // 0, which says nothing, so only another code is shown.
    const std::string code = end.exitCode == 0 ? std::string() : " (exit code " + exitCodeText(end.exitCode) + ")";
    if (record.running == NoModuleCode)
        return "the worker process was ended from outside" + code + " while it ran none of the module's code";
    return faultOpening(record, record.running) + ": the worker process ended abruptly" + code +
           " with nothing left to report the fault (as when the code destroys its stack pointer, or the "
           "process is killed)";
}

int reportEnd(const GuardRecord& record, const WorkerEnd& end, double timeLimitSeconds)
{
    endReport = endText(record, end, timeLimitSeconds);
    if (endReport.empty())
        return static_cast<int>(record.exitCode);
    std::fputs(("gaugehost: " + endReport + "\n").c_str(), stderr);
    std::fflush(stderr);
    return ExitUnusable;
}

}  // namespace

const std::string& workerEndReport()
{
    return endReport;
}

int runInWorker(double timeLimitSeconds)
{
    const SharedRecord shared = shareRecord();
    const StartedWorker worker = startWorker(shared);
    const WorkerEnd end = watchWorker(worker, shared.record(), timeLimitSeconds);
    return reportEnd(shared.record(), end, timeLimitSeconds);
}

}  // namespace host::run
