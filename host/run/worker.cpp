/*
 * Turns a process started with the worker argument into a supervised one and closes its run in a
 * fixed order. becomeWorkerIfAsked() attaches the shared record and defers file replacement, so it
 * must run before the command writes files; finishWorker() commits those files, settles the exit
 * code and reports it.
 */
#include "host/run/worker.h"

#include "host/files/errors.h"
#include "host/files/files.h"
#include "host/files/standard_output.h"
#include "host/guard/findings.h"
#include "host/guard/record.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace host::run {

namespace {

bool workerProcess = false;

}  // namespace

bool becomeWorkerIfAsked(std::vector<std::string>& arguments)
{
    if (arguments.size() < 2 || arguments[1].rfind(WorkerArgument, 0) != 0)
        return false;
    const std::string value = arguments[1].substr(std::string(WorkerArgument).size());
    char* end = nullptr;
    const unsigned long handle = std::strtoul(value.c_str(), &end, 16);
    // An empty value or trailing characters give a null view just as a failed mapping does, so all
    // three end in the same error. The text 1a4 is read as handle 0x1a4.
    void* view = value.empty() || *end != '\0'
                     ? nullptr
                     : MapViewOfFile(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)), FILE_MAP_ALL_ACCESS,
                                     0, 0, sizeof(GuardRecord));
    if (view == nullptr)
        throw std::runtime_error(std::string(WorkerArgument) + " is for the worker processes that gaugehost starts");
    attachToSupervisor(*static_cast<GuardRecord*>(view));
    deferFileReplacement();
    // The remaining arguments are then the ones the user gave.
    arguments.erase(arguments.begin() + 1);
    workerProcess = true;
    return true;
}

bool isWorker()
{
    return workerProcess;
}

int finishWorker(int exitCode, bool completed, int failedCode)
{
    printModuleWarnings();  // before an error's line, which comes last
    // A run that did not complete skips the commit, and a failed commit replaces the exit code
    // with failedCode.
    if (completed) {
        try {
            commitReplacedFiles();
        } catch (const FileError& error) {
            std::fputs((std::string("gaugehost: ") + error.what() + "\n").c_str(), stderr);
            std::fflush(stderr);
            exitCode = failedCode;
        }
    }
    exitCode = exitCodeAfterOutput(exitCode, completed, failedCode);
    // Comes last because the supervisor takes a finished worker's exit code from the record, and
    // the steps above can still change it.
    reportFinished(exitCode);
    return exitCode;
}

}  // namespace host::run
