/*
 * Adds the module and host arguments to a command and, after parsing, checks the files they name
 * and turns them into the command line and module path of a host launch.
 */
#include "host_options.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

void HostOptions::add(CLI::App& command)
{
    command.add_option("MODULE", module, "the gauge module (.gau)")->required();
    command
        .add_option("--gaugehost", gaugehost,
                    "the gaugehost command (default: the one installed beside hsibench), or gaugehost.exe with --wine-run")
        ->type_name("FILE");
    command.add_option("--wine-run", wineRun, "run gaugehost.exe through this Wine runner, in its own prefix (the tests')")
        ->type_name("FILE");
}

HostLaunch HostOptions::launch() const
{
    namespace fs = std::filesystem;
    if (!fs::is_regular_file(module))
        throw std::runtime_error(module + ": no such module file");
    if (wineRun.empty()) {
        // Both tests are needed: a directory can pass the X_OK test, and a regular file may lack
        // execute permission.
        if (!fs::is_regular_file(gaugehost) || access(gaugehost.c_str(), X_OK) != 0)
            throw std::runtime_error("no gaugehost command at " + gaugehost +
                                     " (build it with ./build.sh, install it beside hsibench, or give --gaugehost)");
        return {{fs::absolute(gaugehost).string()}, fs::absolute(module).string()};
    }
    // Here gaugehost is only an argument to the runner, so it must exist but needs no execute
    // permission; the runner does.
    if (!fs::is_regular_file(gaugehost))
        throw std::runtime_error("no gaugehost at " + gaugehost + " (give --gaugehost)");
    if (access(wineRun.c_str(), X_OK) != 0)
        throw std::runtime_error("cannot run the Wine runner " + wineRun + " (give --wine-run)");
    // The runner comes first and gaugehost.exe second. Absolute paths keep the launch independent
    // of the working directory.
    return {{fs::absolute(wineRun).string(), fs::absolute(gaugehost).string()}, fs::absolute(module).string()};
}
