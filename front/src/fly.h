// hsibench fly: a scenario flown on a fresh session, frame by frame, and written as
// an animated WebP.
#pragma once

#include <string>

#include "animation_writer.h"
#include "host_session.h"
#include "scenario.h"

struct FlightWritten {
    int frames;
    int width, height;
    double seconds;  // of animation
    std::size_t bytes;
};

using Encoding = AnimationWriter::Encoding;

// Loads the scenario and flies it, with a progress bar unless `showProgress` is false;
// `output` "-" is standard output.
FlightWritten fly(const HostLaunch& launch, const std::string& scenarioPath, const std::string& output,
                  Encoding encoding, bool showProgress = true);

// Flies a scenario that is already loaded; `label` names it on the progress bar. The
// first and the last frames are exact whatever the encoding.
FlightWritten flyScenario(const HostLaunch& launch, const Scenario& scenario, const std::string& label,
                          const std::string& output, Encoding encoding, bool showProgress = true);
