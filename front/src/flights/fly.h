// hsibench fly: a scenario flown on a fresh session, frame by frame, and written as
// an animated WebP.
#pragma once

#include <optional>
#include <string>

#include "animation/animation_writer.h"
#include "client/host_client.h"
#include "flights/scenario.h"

struct FlightWritten {
    int frames;
    int width, height;
    double seconds;  // of animation
    std::size_t bytes;
};

using Encoding = AnimationWriter::Encoding;

// How a flight is read and written.
struct FlightSettings {
    Encoding encoding = Encoding::NearLossless;
    std::optional<TrackTuning> tuning;  // for a recorded track (.gpx, .csv); a scenario needs none
    std::string navdata;                // the navaid file for recorded tracks; empty: the installed one
};

// Loads a scenario (.json) or a recorded track and flies it, with a progress bar
// unless `showProgress` is false; `output` "-" is standard output.
FlightWritten fly(const HostLaunch& launch, const std::string& path, const std::string& output,
                  const FlightSettings& settings, bool showProgress = true);

// Flies a scenario that is already loaded; `label` names it on the progress bar. The
// first and the last frames are exact whatever the encoding.
FlightWritten flyScenario(const HostLaunch& launch, const Scenario& scenario, const std::string& label,
                          const std::string& output, Encoding encoding, bool showProgress = true);
