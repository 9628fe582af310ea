/*
 * Ends standard output by flushing it and turning a failed write into an OutputError, then into an
 * exit code. An empty message marks a reader that has gone, which changes the code but prints
 * nothing.
 */
#include "host/files/standard_output.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <io.h>

namespace host {

OutputError standardOutputError()
{
    // Saved first, because the calls below may change errno.
    const int error = errno;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    // A pipe can only fail by losing its reader; the C library reports that as EPIPE
    // or, under Wine, EINVAL.
    if (error == EPIPE || (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_PIPE))
        return OutputError("");
    const char* reason = error == ENOSPC  ? "the disk is full"
                         : error == EBADF ? "it is closed"
                                          : "the system refused the write";
    return OutputError(std::string("cannot write to standard output: ") + reason);
}

void finishStandardOutput()
{
    // A flush can succeed after an earlier write failed, and ferror still remembers that failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw standardOutputError();
}

int exitCodeAfterOutput(int exitCode, bool completed, int failedCode)
{
    try {
        finishStandardOutput();
    } catch (const OutputError& error) {
        if (!completed)
            return exitCode;
        if (*error.what() != '\0') {
            std::fprintf(stderr, "gaugehost: %s\n", error.what());
            std::fflush(stderr);
        }
        return failedCode;
    }
    return exitCode;
}

}  // namespace host
