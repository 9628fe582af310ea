/*
 * Times whole frames and PNG encoding on a hosted gauge. Both measurements put the host's
 * variables back to their defaults, build a compositor from the module and its chain, and pass a
 * timed loop to quickestSecondsPerIteration, which chooses the iteration count and keeps the
 * quickest round. The seconds it returns become figures, each with a note that sets it beside a
 * target.
 */
#include "host/bench/compose_benchmark.h"
#include "contract/host_variables.h"

#include <chrono>
#include <string>

#include "host/draw/compositor.h"
#include "host/draw/png.h"
#include "host/play/evaluate.h"

namespace host {

namespace {

// Storing one pixel of each frame in a volatile keeps the compiler from dropping the drawing as
// unused work.
volatile int sink;

std::string sizeText(PanelSize size)
{
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

}  // namespace

std::vector<Figure> measureFrames(HostedGauge& hosted, int rounds)
{
    hosted.services.variables = Variables();
    Compositor compositor(hosted.module, hosted.records.chain);
    const PanelSize design = compositor.designSize();
    struct Target {
        int times;
        double targetMicroseconds;
    };
    std::vector<Figure> figures;
    for (const Target target : {Target{1, 150}, Target{2, 600}, Target{4, 2400}}) {
        const PanelSize size{design.width * target.times, design.height * target.times};
        ChainValues values;
        evaluateChain(hosted, values);
        compositor.frame(values, size);  // the panel prepared before timing
        // Lives outside the timed function, which is called once per batch, so the heading carries
        // on from one batch to the next. The remainder by 512 keeps it between 0 and 0.7 * 511 =
        // 357.7.
        long frame = 0;
        const double seconds = quickestSecondsPerIteration([&](long n) {
            const auto start = BenchClock::now();
            for (long i = 0; i < n; ++i, ++frame) {
                // The heading turns a little at every frame, so that no frame repeats the last one's work.
                hosted.services.variables.set(gauge::var::Heading, 0.7 * (frame % 512));
                evaluateChain(hosted, values);
                sink = compositor.frame(values, size).pixels[0].r;
            }
            return secondsSince(start);
        }, rounds);
        const std::string label = "one frame at " + sizeText(size) + (target.times == 1 ? "" : " (" + std::to_string(target.times) + "x)");
        figures.push_back({label, seconds * 1e6, "us",
                           noteText("%.0f frames per second; target %.0f us", 1.0 / seconds, target.targetMicroseconds)});
    }
    return figures;
}

std::vector<Figure> measurePngEncoding(HostedGauge& hosted, int rounds)
{
    hosted.services.variables = Variables();
    Compositor compositor(hosted.module, hosted.records.chain);
    // Evaluated and composed before the clock starts, so that the figure holds the encoding alone.
    const Canvas picture = compositor.compose(evaluateChain(hosted), compositor.designSize());
    std::size_t bytes = 0;
    const double seconds = quickestSecondsPerIteration([&](long n) {
        const auto start = BenchClock::now();
        for (long i = 0; i < n; ++i)
            bytes = encodePng(picture).size();
        return secondsSince(start);
    }, rounds);
    return {{"PNG encoding at " + sizeText(compositor.designSize()), seconds * 1e3, "ms",
             noteText("%.0f bytes; target 4 ms", static_cast<double>(bytes))}};
}

}  // namespace host
