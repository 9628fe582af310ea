/*
 * Flies a scenario or a recorded track on a host of its own and encodes the frames as an
 * animation. The file's extension decides how it is loaded, and both kinds end up as a Scenario
 * that flyScenario plays. For each frame the flight first sets the state, then the client draws it
 * and the writer takes the pixels.
 */
#include "flights/fly.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "animation/animation_writer.h"
#include "flights/flight.h"
#include "support/progress.h"
#include "state/state_reader.h"

namespace fs = std::filesystem;

FlightWritten fly(const HostLaunch& launch, const std::string& path, const std::string& output,
                  const FlightSettings& settings, bool showProgress)
{
    NavaidFile navaids(settings.navdata);
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool recorded = extension == ".gpx" || extension == ".csv";
    // These two checks also make the dereference of the tuning below valid: a recorded track gets
    // past them only with one.
    if (recorded && !settings.tuning)
        throw std::runtime_error(path + ": a recorded track is flown with --navaid and --course");
    if (!recorded && settings.tuning)
        throw std::runtime_error(path + ": --navaid and --course go with a recorded track (.gpx, .csv); a "
                                        "scenario names its own");
    const Scenario scenario =
        recorded ? Scenario::fromTrack(path, *settings.tuning, navaids) : Scenario::load(path, &navaids);
    printWarnings(scenario.warnings);
    return flyScenario(launch, scenario, "flying " + fs::path(path).filename().string(), output, settings.encoding,
                       showProgress);
}

FlightWritten flyScenario(const HostLaunch& launch, const Scenario& scenario, const std::string& label,
                          const std::string& output, Encoding encoding, bool showProgress)
{
    // Made absolute first because a bare "out.webp" has an empty parent path; this way it gives
    // the current folder. Checked before the host starts, so a bad output does not cost a whole
    // flight.
    const fs::path folder = fs::absolute(output).parent_path();
    if (output != "-" && (fs::is_directory(output) || !fs::is_directory(folder)))
        throw std::runtime_error("cannot write " + output + ": " +
                                 (fs::is_directory(output) ? "it is a folder" : "no such folder"));
    HostClient client(launch);
    Flight flight(scenario, client);
    AnimationWriter animation(scenario.width, scenario.height, encoding);
    const int frames = scenario.frameCount();
    {
        Progress progress(label, frames, showProgress);
        for (int frame = 0; frame < frames; ++frame) {
            flight.showAt(scenario.frameTime(frame));
            // The frame is a temporary that lives until add returns, so its pixels must be used
            // within the call.
            animation.add(client.frame(scenario.width, scenario.height, false).rgba.data(),
                          scenario.timestampMs(frame), frame == frames - 1);
            progress.update(frame + 1);
        }
    }
    // The index one past the last frame gives the time at which that frame ends.
    const std::size_t bytes = animation.finish(scenario.timestampMs(frames), output);
    return {frames, scenario.width, scenario.height, scenario.timestampMs(frames) / 1000.0, bytes};
}
