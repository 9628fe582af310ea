#include "host/bench/benchmark.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

#include "host/guard/calls.h"
#include "host/guard/findings.h"
#include "host/play/evaluate.h"

namespace host {

namespace {

constexpr auto BatchTarget = std::chrono::microseconds(1500);  // long against the clock's grain

volatile double sink;

// The empty call that a transform is measured against: the same signature, called
// the same way, doing nothing but returning a double.
__attribute__((noinline)) double __stdcall emptyTransform(gauge::ModuleVar*)
{
    return 0.0;
}

// Seconds for `calls` calls of `transform`; the pointer is read from memory at each
// call, so that neither routine can be inlined or specialised.
__attribute__((noinline)) double timeCalls(gauge::ValueTransform transform, gauge::ModuleVar* var, long calls)
{
    gauge::ValueTransform volatile target = transform;
    const auto start = BenchClock::now();
    for (long i = 0; i < calls; ++i)
        sink = target(var);
    return secondsSince(start);
}

// The same through the containment's guarded call, as the host calls transforms.
__attribute__((noinline)) double timeGuardedCalls(CodePlace place, gauge::ValueTransform transform,
                                                  gauge::ModuleVar* var, long calls)
{
    gauge::ValueTransform volatile target = transform;
    const auto start = BenchClock::now();
    for (long i = 0; i < calls; ++i)
        sink = callModuleTransform(place, target, var);
    return secondsSince(start);
}

// Enough iterations of `work` for one batch to last about BatchTarget: one, for work
// that lasts that long by itself (a frame at 4x, a PNG).
template <class Work>
long calibrate(Work work)
{
    long count = 1;
    while (work(count) < std::chrono::duration<double>(BatchTarget).count() && count < (1L << 30))
        count *= 2;
    return count;
}

// The quickest round: on a shared machine the others are slowed by whatever else
// runs, which says nothing about the code measured.
double fastest(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

// Nanoseconds per call of a reference and a measured way of calling, each `timed(calls)`
// seconds for `calls` calls: the quickest of `rounds` rounds, alternating which goes
// first, so that neither always gets the warmer start.
template <class Reference, class Measured>
std::pair<double, double> sideBySideNs(Reference reference, Measured measured, int rounds)
{
    const long calls = calibrate(reference);
    std::vector<double> first, second;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0)
            first.push_back(reference(calls));
        second.push_back(measured(calls));
        if (round % 2 == 1)
            first.push_back(reference(calls));
    }
    return {fastest(first) / calls * 1e9, fastest(second) / calls * 1e9};
}

}  // namespace

std::string noteText(const char* pattern, double a, double b)
{
    char text[96];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

double quickestSecondsPerIteration(const std::function<double(long)>& timed, int rounds)
{
    const long count = calibrate(timed);
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round)
        times.push_back(timed(count));
    return fastest(times) / count;
}

std::vector<Figure> measureTransformCalls(HostedGauge& hosted, int rounds)
{
    // Distinct transforms in chain order, with the inputs that use them.
    std::vector<gauge::ValueTransform> order;
    std::map<gauge::ValueTransform, std::pair<const Input*, std::string>> users;
    for (const Element& element : hosted.records.chain) {
        for (const Input& input : element.inputs) {
            if (input.transform == nullptr)
                continue;
            auto& [first, names] = users[input.transform];
            if (first == nullptr) {
                order.push_back(input.transform);
                first = &input;
            }
            names += (names.empty() ? "" : ", ") + std::to_string(element.position) + " " + input.name();
        }
    }

    std::vector<Figure> figures;
    for (gauge::ValueTransform transform : order) {
        const auto& [input, names] = users[transform];
        hosted.services.variables.store(*input->var);
        const std::string label = "transform " +
                                  hosted.module.image().offsetText(reinterpret_cast<const void*>(transform)) +
                                  " (elements " + names + ")";
        // First one call as the host makes it: a transform that leaves a control word or
        // flag changed is reported and not timed, since the timing loop would carry that on.
        const std::size_t repaired = repairedCallCount();
        callModuleTransform(placeNamed(label), transform, input->var);
        if (repairedCallCount() != repaired) {
            figures.push_back({label, NAN, "ns/call", "not timed: it leaves a control word, a flag or the x87 stack changed"});
            continue;
        }
        RunningModuleCode running(label);  // a fault in it ends the run with one line naming it
        const auto [emptyNs, ns] =
            sideBySideNs([&](long n) { return timeCalls(emptyTransform, input->var, n); },
                         [&](long n) { return timeCalls(transform, input->var, n); }, rounds);
        figures.push_back({label, ns, "ns/call", noteText("empty call %.2f ns/call, ratio %.2f", emptyNs, ns / emptyNs)});
    }
    return figures;
}

std::vector<Figure> measureCallGuard(HostedGauge&, int rounds)
{
    gauge::ModuleVar var{};
    const CodePlace place = placeNamed("the empty routine of the call-guard benchmark");
    const auto [plainNs, guardedNs] =
        sideBySideNs([&](long n) { return timeCalls(emptyTransform, &var, n); },
                     [&](long n) { return timeGuardedCalls(place, emptyTransform, &var, n); }, rounds);
    return {{"empty call through the guard", guardedNs, "ns/call",
             noteText("plain call %.2f ns/call, the guard %.2f ns", plainNs, guardedNs - plainNs)}};
}

std::vector<Figure> measureChainEvaluation(HostedGauge& hosted, int rounds)
{
    ChainValues values;
    evaluateChain(hosted, values);  // sized once, as a host's frame loop keeps them
    const double ns = quickestSecondsPerIteration([&](long n) {
                          const auto start = BenchClock::now();
                          for (long i = 0; i < n; ++i) {
                              evaluateChain(hosted, values);
                              sink = static_cast<double>(values.size());
                          }
                          return secondsSince(start);
                      }, rounds) * 1e9;
    return {{"evaluation of the whole chain", ns, "ns", noteText("%.0f evaluations per second; target 300 ns", 1e9 / ns)}};
}

}  // namespace host
