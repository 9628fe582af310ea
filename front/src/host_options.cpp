#include "host_options.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

void HostOptions::add(CLI::App& command)
{
    command.add_option("MODULE", module, "the gauge module (.gau)")->required();
    command.add_option("--gaugehost", gaugehost, "gaugehost.exe (default: the one beside this build)")
        ->type_name("FILE");
    command.add_option("--wine-run", wineRun, "the Wine runner (default: tools/wine-run)")->type_name("FILE");
}

HostLaunch HostOptions::launch() const
{
    namespace fs = std::filesystem;
    if (!fs::is_regular_file(module))
        throw std::runtime_error(module + ": no such module file");
    if (!fs::is_regular_file(gaugehost))
        throw std::runtime_error("no gaugehost at " + gaugehost + " (build it with ./build.sh, or give --gaugehost)");
    if (access(wineRun.c_str(), X_OK) != 0)
        throw std::runtime_error("cannot run the Wine runner " + wineRun + " (give --wine-run)");
    return {fs::absolute(wineRun).string(), fs::absolute(gaugehost).string(), fs::absolute(module).string()};
}
