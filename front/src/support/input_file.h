// A file that someone names as input (a scenario, a track), read whole: only when it
// is a regular file and no larger than a limit, so that a device, a pipe or a folder
// is refused at once instead of read without end or misread.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// Why the file cannot be read, in words that follow its name ("is a folder").
struct InputFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string readInputFile(const std::string& path, std::size_t maxBytes);
