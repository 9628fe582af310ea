// -o FILE of the commands that write a picture: "-" is standard output, and then
// what the command reports goes to standard error, so the output is the PNG alone;
// any other name ends in .png. -q leaves out the report lines.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "cli/conventions.h"
#include "host/draw/png.h"
#include "host/files/files.h"

namespace host::cli {

inline CLI::Option* addOutputOption(CLI::App& command, std::string& output, const char* what = "the PNG file to write")
{
    // A target that is no file (a device, a pipe) is refused before any work.
    return command.add_option("-o,--output", output, std::string(what) + " (.png; - for standard output)")
        ->type_name("FILE")
        ->check(commandline::outputExtension(".png", "PNG"))
        ->each([](const std::string& path) {
            if (path != StandardOutputName)
                checkOutputTarget(path);
        });
}

inline void addQuietFlag(CLI::App& command, bool& quiet)
{
    command.add_flag("-q,--quiet", quiet, "print no report lines (what was written, the clicks applied)");
}

// Where the command's report lines (and its --json document) go.
inline std::FILE* reportStream(const std::string& output)
{
    return output == StandardOutputName ? stderr : stdout;
}

}  // namespace host::cli
