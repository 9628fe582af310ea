#include "installed_paths.h"

#include <filesystem>
#include <initializer_list>

namespace fs = std::filesystem;

namespace {

fs::path programFolder()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path(error) : program.parent_path();
}

// The first of the places that exists; the first place when none does, so that an
// error names where an installed hsibench looked.
std::string firstThere(std::initializer_list<fs::path> places)
{
    for (const fs::path& place : places) {
        std::error_code error;
        if (fs::exists(place, error))
            return place.lexically_normal().string();
    }
    return places.begin()->lexically_normal().string();
}

}  // namespace

std::string defaultGaugehost()
{
    const fs::path here = programFolder();
    return firstThere({here / "gaugehost", here / ".." / "gau" / "bin" / "gaugehost"});
}

std::string defaultScenarios()
{
    const fs::path here = programFolder();
    return firstThere({here / ".." / "share" / "hsibench" / "scenarios", here / "scenarios"});
}

std::string flightGearProtocol()
{
    const fs::path here = programFolder();
    return firstThere({here / ".." / "share" / "hsibench" / "flightgear" / "hsibench-feed.xml",
                       here / "flightgear" / "hsibench-feed.xml"});
}
