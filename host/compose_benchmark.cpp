/*
 * Measures how many frames the compositor draws in at least minSeconds, changing variable 81
 * before each frame and restoring it at the end.
 */
#include "host/compose_benchmark.h"

#include <chrono>

namespace host {

ComposeFigures benchmarkCompose(GaugeSession& session, Compositor& compositor, double minSeconds)
{
    using Clock = std::chrono::steady_clock;
    Variables& variables = session.services.variables;
    const double heading = variables.get(81);
    Canvas canvas;
    compositor.compose(canvas);  // the canvas is allocated before timing starts
    ComposeFigures figures;
    const auto start = Clock::now();
    do {
        // The clock is read once per 50 frames to keep its cost out of the figures, so at least 50
        // frames are always drawn.
        for (int i = 0; i < 50; ++i, ++figures.frames) {
            // Offsets run from 0 to 357.7 (511 steps of 0.7) and then start again.
            variables.set(81, heading + 0.7 * (figures.frames % 512));
            compositor.compose(canvas);
        }
        figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (figures.seconds < minSeconds);
    variables.set(81, heading);
    return figures;
}

}  // namespace host
