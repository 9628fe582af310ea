// -o FILE of the commands that write a picture: "-" is standard output, and then
// what the command reports goes to standard error, so the output is the PNG alone.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "host/draw/png.h"
#include "host/files/files.h"

namespace host::cli {

inline CLI::Option* addOutputOption(CLI::App& command, std::string& output, const char* what = "the PNG file to write")
{
    // A target that is no file (a device, a folder) is refused before any work.
    return command.add_option("-o,--output", output, std::string(what) + " (- for standard output)")
        ->type_name("FILE")
        ->each([](const std::string& path) {
            if (path != StandardOutputName)
                checkOutputTarget(path);
        });
}

// Where the command's report lines go.
inline std::FILE* reportStream(const std::string& output)
{
    return output == StandardOutputName ? stderr : stdout;
}

}  // namespace host::cli
