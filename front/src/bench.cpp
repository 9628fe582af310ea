#include "bench.h"

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "fly.h"
#include "progress.h"
#include "scenario.h"

using Clock = std::chrono::steady_clock;

namespace {

// Frames per second through the pipe, the heading turning a little before each frame
// (a set, then a frame). With `onTheirWay` above 1 the front end sends that many pairs
// before it reads the first answer, so the host draws while the front end reads.
double sessionFramesPerSecond(HostSession& session, int scale, int onTheirWay)
{
    const int width = session.description()["width"].get<int>() * scale;
    const int height = session.description()["height"].get<int>() * scale;
    session.frame(width, height, false);  // buffers and the compositor are ready before timing
    auto ask = [&](int frame) {
        session.send({{"op", "set"}, {"variables", {{"heading", 0.7 * (frame % 512)}}}});
        session.send({{"op", "frame"}, {"width", width}, {"height", height}});
    };
    int sent = 0, received = 0;
    while (sent < onTheirWay)
        ask(sent++);
    const auto start = Clock::now();
    double seconds = 0;
    do {
        for (int i = 0; i < 50; ++i) {
            session.receive();
            session.receiveFrame();
            ++received;
            ask(sent++);
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 2.0);
    for (; received < sent; ++received) {
        session.receive();
        session.receiveFrame();
    }
    return (received - onTheirWay) / seconds;
}

// A minute of flight: the card turning through a full circle and back, the bar
// swinging, the glideslope pointer moving and the miles counting down.
Scenario minuteOfFlight()
{
    return Scenario::parse(R"({"frameRate": 30, "width": 292, "height": 342, "keyframes": [
        {"time": 0, "heading": 0, "course": 90, "deviation": -127, "glideslope": 119, "distance": 60},
        {"time": 30, "heading": 179, "deviation": 127, "glideslope": -119, "distance": 30},
        {"time": 60, "heading": 358, "deviation": 0, "glideslope": 0, "distance": 0}]})",
                           "the benchmark's flight");
}

// Keeps this process, and the host it starts, on the core it runs on now.
void stayOnOneCore()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
}

}  // namespace

void printBenchmarks(const HostLaunch& launch, int rounds, bool asJson)
{
    nlohmann::ordered_json figures = nlohmann::ordered_json::array();
    // Text as each figure is measured; JSON once all are.
    auto print = [&](const std::string& label, double value, const std::string& unit, const std::string& note) {
        figures.push_back({{"label", label}, {"value", value}, {"unit", unit}, {"note", note}});
        if (!asJson) {
            std::printf("  %-58s %9.1f %-9s %s\n", label.c_str(), value, unit.c_str(), note.c_str());
            std::fflush(stdout);
        }
    };
    {
        HostSession session(launch);
        for (const auto& [scale, onTheirWay] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 1}}) {
            const std::string label = "session frames through the pipe at " + std::to_string(scale) + "x, " +
                                      (onTheirWay == 1 ? "one at a time" : "two on their way");
            double best = 0;
            Progress progress(label, rounds, true, "rounds");
            for (int round = 0; round < rounds; ++round) {
                best = std::max(best, sessionFramesPerSecond(session, scale, onTheirWay));
                progress.update(round + 1);
            }
            progress.clear();
            print(label, best, "frames/s", scale == 1 ? "target 1000" : "");
        }
    }
    stayOnOneCore();
    const Scenario flight = minuteOfFlight();
    const std::string output =
        (std::filesystem::temp_directory_path() / ("hsibench-bench-" + std::to_string(getpid()) + ".webp")).string();
    double quickest = 0;
    FlightWritten written{};
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        written = flyScenario(launch, flight, "benchmark flight " + std::to_string(round + 1) + " of " +
                                                  std::to_string(rounds), output);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        quickest = round == 0 ? seconds : std::min(quickest, seconds);
    }
    std::filesystem::remove(output);
    char note[160];
    std::snprintf(note, sizeof note, "target under 60 (%d frames, %.0f s of flight, %zu bytes)", written.frames,
                  written.seconds, written.bytes);
    print("fly: 60 s at 30 frames/s, 1x, one core", quickest, "s", note);
    print("fly: speed", written.seconds / quickest, "x real time", "");
    if (asJson) {
        const nlohmann::ordered_json document = {{"format", "hsibench-bench"}, {"version", 1}, {"rounds", rounds},
                                         {"figures", figures}};
        std::printf("%s\n", document.dump(2).c_str());
        std::fflush(stdout);
    }
}
