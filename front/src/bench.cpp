#include "bench.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>
#include <webp/demux.h>

#include "animation/frame_budget.h"
#include "flights/flight.h"
#include "flights/fly.h"
#include "flights/scenario.h"
#include "nav_bench.h"
#include "support/progress.h"

using Clock = std::chrono::steady_clock;

namespace {

// Frames per second through the pipe, the heading turning a little before each frame
// (a set, then a frame). With `onTheirWay` above 1 the front end sends that many pairs
// before it reads the first answer, so the host draws while the front end reads.
double sessionFramesPerSecond(HostClient& client, int scale, int onTheirWay)
{
    const int width = client.description()["width"].get<int>() * scale;
    const int height = client.description()["height"].get<int>() * scale;
    client.frame(width, height, false);  // buffers and the compositor are ready before timing
    auto ask = [&](int frame) {
        client.send(requests::set({{"heading", 0.7 * (frame % 512)}}));
        client.send(requests::frame(width, height, false));
    };
    int sent = 0, received = 0;
    while (sent < onTheirWay)
        ask(sent++);
    const auto start = Clock::now();
    double seconds = 0;
    do {
        for (int i = 0; i < 50; ++i) {
            client.receive();
            client.receiveFrame();
            ++received;
            ask(sent++);
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 2.0);
    for (; received < sent; ++received) {
        client.receive();
        client.receiveFrame();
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

// The worst frame of a written animation against the exact pictures: the flight flown
// again on a fresh session, each frame compared with the animation's frame showing at
// its start.
double worstFramePsnr(const HostLaunch& launch, const Scenario& scenario, const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr)
        throw std::runtime_error(path + ": libwebp cannot read the animation it wrote");
    HostClient client(launch);
    Flight flight(scenario, client);
    std::uint8_t* shown = nullptr;  // the animation's frame showing until shownUntilMs
    int shownUntilMs = 0;
    double worst = INFINITY;
    for (int frame = 0; frame < scenario.frameCount(); ++frame) {
        while (shownUntilMs <= scenario.timestampMs(frame) && WebPAnimDecoderHasMoreFrames(decoder))
            WebPAnimDecoderGetNext(decoder, &shown, &shownUntilMs);
        if (shown == nullptr)
            throw std::runtime_error(path + ": the animation has no frames");
        flight.showAt(scenario.frameTime(frame));
        const HostClient::Frame& exact = client.frame(scenario.width, scenario.height, false);
        worst = std::min(worst, psnrRgb(exact.rgba.data(), shown, exact.rgba.size() / 4));
    }
    WebPAnimDecoderDelete(decoder);
    return worst;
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

void printBenchmarks(const HostLaunch& launch, const std::string& scenarios, int rounds, bool asJson)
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
    for (const NavFigure& figure : navigationFigures(rounds))
        print(figure.label, figure.value, figure.unit, figure.note);
    {
        HostClient client(launch);
        for (const auto& [scale, onTheirWay] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 1}}) {
            const std::string label = "session frames through the pipe at " + std::to_string(scale) + "x, " +
                                      (onTheirWay == 1 ? "one at a time" : "two on their way");
            double best = 0;
            Progress progress(label, rounds, true, "rounds");
            progress.update(0);  // shown while the first round runs
            for (int round = 0; round < rounds; ++round) {
                best = std::max(best, sessionFramesPerSecond(client, scale, onTheirWay));
                progress.update(round + 1);
            }
            progress.clear();
            print(label, best, "frames/s", scale == 1 ? "target 1000" : "");
        }
    }
    stayOnOneCore();
    // A flight written near-lossless on this core at 1x, the quickest of the rounds:
    // the time (against `target` seconds when that is above 0), the file's size per
    // 10 s of flight, and its worst frame against the exact picture.
    auto flightFigures = [&](const Scenario& flight, const std::string& name, double target) {
        const std::string output = (std::filesystem::temp_directory_path() /
                                    ("hsibench-bench-" + std::to_string(getpid()) + ".webp"))
                                       .string();
        double quickest = 0;
        FlightWritten written{};
        for (int round = 0; round < rounds; ++round) {
            const auto start = Clock::now();
            written = flyScenario(launch, flight, name + ", " + std::to_string(round + 1) + " of " +
                                                      std::to_string(rounds), output, Encoding::NearLossless);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            quickest = round == 0 ? seconds : std::min(quickest, seconds);
        }
        const double worst = worstFramePsnr(launch, flight, output);
        std::filesystem::remove(output);
        char note[160];
        std::snprintf(note, sizeof note, "%s%.1f x real time (%d frames, %.0f s of flight)",
                      target > 0 ? ("target under " + std::to_string(static_cast<int>(target)) + ", ").c_str() : "",
                      written.seconds / quickest, written.frames, written.seconds);
        print("fly: " + name + ", 1x, one core", quickest, "s", note);
        std::snprintf(note, sizeof note, "target 1000 (%zu bytes in all)", written.bytes);
        print("  its animation per 10 s of flight", written.bytes / 1e3 * 10 / written.seconds, "kB", note);
        print("  its worst frame against the exact picture", worst, "dB", "target 40");
    };
    flightFigures(minuteOfFlight(), "60 s at 30 frames/s", 60);
    const std::filesystem::path shipped(scenarios);
    Scenario intercept = Scenario::load((shipped / "intercept.json").string());
    intercept.frameRate = 30;
    flightFigures(intercept, "the shipped intercept at 30 frames/s", 0);
    NavaidFile navaids;
    if (navaids.available())
        flightFigures(Scenario::load((shipped / "ils_ksfo_28l.json").string(), &navaids),
                      "shipped ILS track, 5 min at 30 frames/s", 30);
    else if (!asJson)
        std::printf("  (the shipped ILS track needs FlightGear's navaid file, which is not installed)\n");
    if (asJson) {
        const nlohmann::ordered_json document = {{"format", "hsibench-bench"}, {"version", 1}, {"rounds", rounds},
                                         {"figures", figures}};
        std::printf("%s\n", document.dump(2).c_str());
        std::fflush(stdout);
    }
}
