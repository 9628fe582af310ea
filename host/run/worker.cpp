#include "host/run/worker.h"
#include "host/files/handle.h"

#include "host/files/files.h"
#include "host/files/paths.h"
#include "host/files/errors.h"
#include "host/files/standard_output.h"
#include "host/guard/faults.h"
#include "host/guard/findings.h"
#include "host/guard/time_limit.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <stdexcept>

namespace host::run {

namespace {

constexpr const char* WorkerArgument = "--worker-record=";

bool workerProcess = false;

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

void printLine(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

// How the worker ended, when this process has something to say about it: the
// error without the program's name, which its line on standard error puts first.
std::string endReport;

void reportEnd(const std::string& error)
{
    endReport = error;
    printLine("gaugehost: " + error);
}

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

}  // namespace

bool becomeWorkerIfAsked(std::vector<std::string>& arguments)
{
    if (arguments.size() < 2 || arguments[1].rfind(WorkerArgument, 0) != 0)
        return false;
    const std::string value = arguments[1].substr(std::string(WorkerArgument).size());
    char* end = nullptr;
    const unsigned long handle = std::strtoul(value.c_str(), &end, 16);
    void* view = value.empty() || *end != '\0'
                     ? nullptr
                     : MapViewOfFile(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)), FILE_MAP_ALL_ACCESS,
                                     0, 0, sizeof(GuardRecord));
    if (view == nullptr)
        throw std::runtime_error(std::string(WorkerArgument) + " is for the worker processes that gaugehost starts");
    attachToSupervisor(*static_cast<GuardRecord*>(view));
    deferFileReplacement();
    arguments.erase(arguments.begin() + 1);
    workerProcess = true;
    return true;
}

bool isWorker()
{
    return workerProcess;
}

const std::string& workerEndReport()
{
    return endReport;
}

int finishWorker(int exitCode, bool completed, int failedCode)
{
    printModuleWarnings();  // before an error's line, which comes last
    if (completed) {
        try {
            commitReplacedFiles();
        } catch (const FileError& error) {
            printLine(std::string("gaugehost: ") + error.what());
            exitCode = failedCode;
        }
    }
    exitCode = exitCodeAfterOutput(exitCode, completed, failedCode);
    reportFinished(exitCode);
    return exitCode;
}

int runInWorker(double timeLimitSeconds)
{
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const Handle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, &inheritable, PAGE_READWRITE, 0,
                                            sizeof(GuardRecord), nullptr));
    if (!mapping)
        throw cannotStart("no memory to share with it");
    const std::unique_ptr<void, ViewUnmapper> view(
        MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(GuardRecord)));
    if (!view)
        throw cannotStart("no memory to share with it");
    const GuardRecord& record = *static_cast<const GuardRecord*>(view.get());

    const std::wstring program = thisProgram();
    wchar_t handleText[16];  // the mapping's handle, inherited, in hexadecimal
    std::swprintf(handleText, 16, L"%lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(mapping.get())));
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

    // The worker ends with this process: a job that kills what it holds when its last handle closes.
    const Handle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        throw cannotStart("cannot tie it to this process");

    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &started))
        throw cannotStart("Windows refused");
    const Handle process(started.hProcess);
    const Handle thread(started.hThread);
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        TerminateProcess(process.get(), ExitUnusable);
        throw cannotStart("cannot tie it to this process");
    }
    ResumeThread(thread.get());

    CallWatch watch(record, timeLimitSeconds);
    while (WaitForSingleObject(process.get(), 20) == WAIT_TIMEOUT) {
        const CodePlace running = watch.overrun(GetTickCount64());
        if (running == NoModuleCode)
            continue;
        TerminateProcess(process.get(), ExitUnusable);
        WaitForSingleObject(process.get(), INFINITE);
        if (record.outcome != GuardRecord::Working)
            break;  // it ended by itself meanwhile
        reportEnd("the module did not return from " + placeName(record, running) + " within " +
                  seconds(timeLimitSeconds) + " (the time limit, which --time-limit SECONDS sets)");
        return ExitUnusable;
    }

    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);
    switch (record.outcome) {
    case GuardRecord::Finished:
        return static_cast<int>(record.exitCode);
    case GuardRecord::Faulted:
    case GuardRecord::HostFaulted:
    case GuardRecord::Misbehaved:
        reportEnd(faultLine(record));
        return ExitUnusable;
    default:
        break;
    }
    // Ended without a word: nothing in the worker could run any more (a destroyed
    // stack pointer), or something outside killed it. Wine gives both an exit code of
    // 0, which says nothing, so only another code is shown.
    const std::string code = exitCode == 0 ? std::string() : " (exit code " + exitCodeText(exitCode) + ")";
    const std::string how = "the worker process ended abruptly" + code;
    if (record.running == NoModuleCode)
        reportEnd("the worker process was ended from outside" + code + " while it ran none of the module's code");
    else
        reportEnd(faultOpening(record, record.running) + ": " + how +
                  " with nothing left to report the fault (as when the code destroys its stack pointer, or the "
                  "process is killed)");
    return ExitUnusable;
}

}  // namespace host::run
