#include "host/bench/compose_benchmark.h"
#include "contract/host_variables.h"

#include <chrono>
#include <string>

namespace host {

ComposeFigures benchmarkCompose(GaugeSession& session, Compositor& compositor, double minSeconds)
{
    using Clock = std::chrono::steady_clock;
    Variables& variables = session.services.variables;
    const double heading = variables.get(gauge::var::Heading);
    Canvas canvas;
    compositor.compose(canvas);  // the canvas is allocated before timing starts
    ComposeFigures figures;
    const auto start = Clock::now();
    do {
        for (int i = 0; i < 50; ++i, ++figures.frames) {
            variables.set(gauge::var::Heading, heading + 0.7 * (figures.frames % 512));
            compositor.compose(canvas);
        }
        figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (figures.seconds < minSeconds);
    variables.set(gauge::var::Heading, heading);
    return figures;
}

std::vector<Figure> measureComposing(GaugeSession& session)
{
    Compositor compositor(session);
    const ComposeFigures figures = benchmarkCompose(session, compositor, 2.0);
    const std::string size = std::to_string(compositor.width()) + " x " + std::to_string(compositor.height());
    return {
        {"frames composed per second at " + size, figures.framesPerSecond(), "frames/s", "one core; target 500"},
        {"one frame: evaluation and drawing", figures.microsecondsPerFrame(), "us", ""},
    };
}

}  // namespace host
