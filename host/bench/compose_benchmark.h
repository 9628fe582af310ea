// How fast our host composes the instrument: whole frames (evaluation of the
// chain and drawing at design size) on the calling thread, timed by the clock.
#pragma once

#include "host/bench/benchmark.h"
#include "host/draw/compositor.h"

namespace host {

struct ComposeFigures {
    int frames = 0;
    double seconds = 0.0;
    double framesPerSecond() const { return seconds > 0.0 ? frames / seconds : 0.0; }
    double microsecondsPerFrame() const { return frames > 0 ? seconds * 1e6 / frames : 0.0; }
};

// Composes frames for at least `minSeconds`, turning the heading a little each
// frame so that no frame repeats the last one's work exactly.
ComposeFigures benchmarkCompose(GaugeSession& session, Compositor& compositor, double minSeconds = 1.0);

// The same as figures for gaugehost bench: frames per second and time per frame.
std::vector<Figure> measureComposing(GaugeSession& session);

}  // namespace host
