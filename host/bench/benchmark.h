// Measurements of the work a gauge costs its host, printed by gaugehost bench.
// Each measurement yields one or more figures; the list of measurements is open,
// so that a new one (a frame rate, say) is one more entry.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "host/play/hosted_gauge.h"

namespace host {

struct Figure {
    std::string label;
    double value;
    std::string unit;
    std::string note;  // what the figure is compared with, where anything
};

// Rounds timed for each figure, of which the quickest is kept: on a shared machine
// the slower rounds say more about the other work than about the code measured.
constexpr int DefaultRounds = 41;

struct Measurement {
    std::string name;
    std::function<std::vector<Figure>(HostedGauge&, int rounds)> run;  // the gauge is installed
};

using BenchClock = std::chrono::steady_clock;

inline double secondsSince(BenchClock::time_point start)
{
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

// Seconds per iteration of `timed` (which runs n iterations and returns the seconds
// they took): the quickest of `rounds` rounds, each long against the clock's grain.
double quickestSecondsPerIteration(const std::function<double(long)>& timed, int rounds);

// A figure's note as printf would format it.
std::string noteText(const char* pattern, double a, double b = 0.0);

// Each distinct transform of the chain against an empty host routine of the same
// stdcall signature, called through the same kind of pointer, timed side by side.
std::vector<Figure> measureTransformCalls(HostedGauge& hosted, int rounds);

// What containment adds to each call into module code: an empty routine called
// through callModuleTransform against the same called plainly.
std::vector<Figure> measureCallGuard(HostedGauge& hosted, int rounds);

// One evaluation of the whole chain (evaluateChain into values kept from the last
// one), as the host does it per frame.
std::vector<Figure> measureChainEvaluation(HostedGauge& hosted, int rounds);

}  // namespace host
