// Standard output ended as Unix tools end it: a write that failed is an error. A
// reader that has gone (a closed pipe) ends the program quietly, as `head` leaves
// its writers; any other failure (a full disk, a closed descriptor) is said in one line.
#pragma once

#include <stdexcept>
#include <string>

namespace host {

// A write to standard output that failed. what() is the line to print, empty when
// the reader has gone.
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The OutputError for a write to standard output that has just failed.
OutputError standardOutputError();

// Flushes standard output; an OutputError if any write to it has failed.
void finishStandardOutput();

// The exit code once standard output is flushed: `exitCode` where all of it was
// written, or where the command did not complete (it has said why it failed);
// otherwise `failedCode`, with the reason printed on standard error.
int exitCodeAfterOutput(int exitCode, bool completed, int failedCode);

}  // namespace host
