/*
 * Turns a flight's JSON text into a checked Scenario and then answers what it shows at a given
 * time. parse() goes through the keyframes in order; readKeyframe() keeps time and clicks in the
 * keyframe and spreads the control values over tracks_, one list of points per control. valuesAt()
 * later searches those lists and lets between() interpolate, while keyframesUpTo() searches the
 * keyframes themselves. Both searches rely on strictly rising times, which parsing enforces, and
 * duration() needs at least one keyframe, so load() or parse() must have filled the object first.
 */
#include "scenario.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "controls.h"
#include "panel_size.h"
#include "input_file.h"
#include "json_input.h"
#include "state_reader.h"

using json = nlohmann::json;

namespace {

constexpr double MaxFrameRate = 60;  // browsers slow down animations with shorter frames
constexpr int MaxFrames = 36000;
constexpr std::size_t MaxScenarioBytes = 16 << 20;
constexpr double TimeSlack = 1e-9;  // frame times are quotients; a keyframe's time counts as reached

// Angles take the shorter way round. From 10 to 350 the difference of 340 becomes a turn of -20;
// three quarters of the way gives 10 - 15 = -5, returned as 355.
double between(const Control& control, double from, double to, double fraction)
{
    switch (control.motion) {
    case Motion::Step:
        return from;
    case Motion::Angle: {
        const double turn = to - from - 360.0 * std::round((to - from) / 360.0);  // within -180..180
        const double angle = std::fmod(from + fraction * turn, 360.0);
        return angle < 0 ? angle + 360.0 : angle;
    }
    case Motion::Linear:
    default:
        return from + fraction * (to - from);
    }
}

// A keyframe's time and clicks; its controls' values go onto their tracks.
Keyframe readKeyframe(const json& entry, const std::string& where, double previousTime, bool first,
                      std::map<std::string, std::vector<std::pair<double, double>>>& tracks,
                      std::vector<std::string>& warnings)
{
    if (!entry.is_object())
        throw ScenarioError(where + ": a keyframe must be an object");
    Keyframe keyframe;
    if (!entry.contains("time") || !entry["time"].is_number() || !std::isfinite(entry["time"].get<double>()) ||
        entry["time"].get<double>() < 0)
        throw ScenarioError(where + ": \"time\" must be a number of seconds, 0 or more");
    keyframe.time = entry["time"].get<double>();
    // Strictly later, since valuesAt() divides by the gap between two points and its search needs
    // them sorted. The first keyframe is exempt and may lie at 0.
    if (!first && !(keyframe.time > previousTime))
        throw ScenarioError(where + ": \"time\" must be later than the keyframe before it");
    StateReader state;
    for (const auto& [key, value] : entry.items()) {
        if (key == "time")
            continue;
        if (key == "clicks") {
            if (!value.is_array())
                throw ScenarioError(where + ": \"clicks\" must be a list of [x, y] design-pixel points");
            for (const json& point : value) {
                const std::optional<Click> click = clickPoint(point);
                if (!click)
                    throw ScenarioError(where + ": \"clicks\" must be a list of [x, y] design-pixel points");
                keyframe.clicks.push_back(*click);
            }
            continue;
        }
        try {
            state.add(key, value);
        } catch (const StateError& error) {
            throw ScenarioError(where + ": " + error.what());
        }
    }
    // Keyframes are read in time order, so appending keeps the tracks sorted. A keyframe that
    // omits a control adds no point, and the value moves straight on to the next one that names
    // it.
    for (const auto& [name, value] : state.values())
        tracks[name].emplace_back(keyframe.time, value);
    for (const std::string& warning : state.warnings())
        warnings.push_back(where + ": " + warning);
    return keyframe;
}

}  // namespace

Scenario Scenario::load(const std::string& path)
{
    try {
        return parse(readInputFile(path, MaxScenarioBytes), path);
    } catch (const InputFileError& error) {
        throw ScenarioError(path + ": " + error.what());
    }
}

Scenario Scenario::parse(const std::string& text, const std::string& source)
{
    json document;
    try {
        document = parseJsonInput(text);
    } catch (const JsonInputError& error) {
        throw ScenarioError(source + ": " + error.what());
    }
    if (!document.is_object())
        throw ScenarioError(source + ": a scenario must be a JSON object");
    for (const auto& [key, value] : document.items()) {
        if (key != "title" && key != "frameRate" && key != "width" && key != "height" && key != "keyframes")
            throw ScenarioError(source + ": unknown key \"" + key + "\"");
    }
    Scenario scenario;
    if (document.contains("title")) {
        if (!document["title"].is_string())
            throw ScenarioError(source + ": \"title\" must be text");
        scenario.title = document["title"].get<std::string>();
    }
    // A missing key yields null, which fails the same type test as a wrong value. value() returns
    // a temporary, whose life the const reference extends.
    const json& rate = document.value("frameRate", json());
    if (!rate.is_number() || !(rate.get<double>() > 0) || rate.get<double>() > MaxFrameRate)
        throw ScenarioError(source + ": \"frameRate\" must be a number of frames per second above 0 and at most " +
                            std::to_string(static_cast<int>(MaxFrameRate)));
    scenario.frameRate = rate.get<double>();
    for (const char* side : {"width", "height"}) {
        const json& value = document.value(side, json());
        if (!wholeNumber(value, 1, commandline::MaxPanelSide))
            throw ScenarioError(source + ": \"" + side + "\" must be a whole number of pixels from 1 to " +
                                std::to_string(commandline::MaxPanelSide));
        (std::string(side) == "width" ? scenario.width : scenario.height) = value.get<int>();
    }
    const json& keyframes = document.value("keyframes", json());
    if (!keyframes.is_array() || keyframes.empty())
        throw ScenarioError(source + ": \"keyframes\" must be a list of at least one keyframe");
    for (std::size_t i = 0; i < keyframes.size(); ++i) {
        const std::string where = source + ": keyframe " + std::to_string(i + 1);
        scenario.keyframes.push_back(
            readKeyframe(keyframes[i], where, i == 0 ? 0.0 : scenario.keyframes.back().time, i == 0, scenario.tracks_,
                         scenario.warnings));
    }
    // 600 seconds at 60 frames a second is 36000 and still passes. The limit also keeps the
    // conversion to int in frameCount() within range.
    if (scenario.duration() * scenario.frameRate > MaxFrames)
        throw ScenarioError(source + ": the flight is longer than " + std::to_string(MaxFrames) + " frames");
    return scenario;
}

// Both ends count: 2 s at 10 frames a second gives 20 + 1 = 21 frames, and 2.05 s gives 22. The
// slack keeps a product a hair above 20 from being rounded up to 21.
int Scenario::frameCount() const
{
    return static_cast<int>(std::ceil(duration() * frameRate - TimeSlack)) + 1;
}

// The last frame's quotient may fall past the end: frame 21 at 10 per second is 2.1 s, cut to a
// duration of 2.05.
double Scenario::frameTime(int frame) const
{
    return std::min(frame / frameRate, duration());
}

// Computed from the frame number, so rounding errors don't add up: at 60 per second the frames
// start at 0, 17, 33 and 50 ms.
int Scenario::timestampMs(int frame) const
{
    return static_cast<int>(std::lround(frame * 1000.0 / frameRate));
}

std::map<std::string, double> Scenario::valuesAt(double time) const
{
    std::map<std::string, double> values;
    for (const auto& [name, points] : tracks_) {
        const Control& control = *findControl(name);
        const auto after = std::upper_bound(points.begin(), points.end(), time + TimeSlack,
                                            [](double t, const auto& point) { return t < point.first; });
        const std::size_t next = static_cast<std::size_t>(after - points.begin());
        // With points at 0 and 10 s, time 4 gives next = 1 and goes on to interpolate with a
        // fraction of 0.4. Before the first point, after the last, or within the slack of a point
        // just reached, a stored value is used as it is.
        if (next == 0 || next == points.size() || points[next - 1].first >= time - TimeSlack) {
            values[name] = points[next == 0 ? 0 : next - 1].second;  // held, or exactly a keyframe's value
            continue;
        }
        const auto& [fromTime, from] = points[next - 1];
        const auto& [toTime, to] = points[next];
        values[name] = between(control, from, to, (time - fromTime) / (toTime - fromTime));
    }
    return values;
}

std::size_t Scenario::keyframesUpTo(double time) const
{
    // The slack makes a keyframe at exactly this time count, even if the frame's quotient falls
    // just short of it.
    const auto after = std::upper_bound(keyframes.begin(), keyframes.end(), time + TimeSlack,
                                        [](double t, const Keyframe& keyframe) { return t < keyframe.time; });
    return static_cast<std::size_t>(after - keyframes.begin());
}
