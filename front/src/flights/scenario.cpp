/*
 * Turns a scenario's JSON, or a bare recorded track, into a Scenario and answers what a given
 * frame shows. parse checks the keys, then either flies a track or reads keyframes, whose values
 * are spread over one time-ordered list per control. Playback goes from a frame number through
 * frameTime to valuesAt and keyframesUpTo, which give control values and the number of keyframes
 * due. When recorded_ is set it supplies the duration and the values, and the keyframe lists stay
 * empty. Duration and frameCount need a track or at least one keyframe, so a Scenario must be
 * filled before they are asked.
 */
#include "flights/scenario.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "state/controls.h"
#include "panel_size.h"
#include "support/input_file.h"
#include "support/json_input.h"
#include "state/state_reader.h"

using json = nlohmann::json;

namespace {

constexpr double MaxFrameRate = 60;  // browsers slow down animations with shorter frames
// Ten minutes of flight at 60 frames per second, twenty at 30.
constexpr int MaxFrames = 36000;
constexpr std::size_t MaxScenarioBytes = 16 << 20;
// frameCount subtracts this from a count of frames, while valuesAt and keyframesUpTo add it to
// seconds, so a change moves both tolerances.
constexpr double TimeSlack = 1e-9;  // frame times are quotients; a keyframe's time counts as reached
// A recorded track flown straight from its file: the instrument's design size.
constexpr double TrackFrameRate = 30;
constexpr int TrackWidth = 292, TrackHeight = 342;

double between(const Control& control, double from, double to, double fraction)
{
    switch (control.motion) {
    case Motion::Step:
        // The earlier value stays until the next keyframe is reached; valuesAt then takes that
        // keyframe's value without coming here.
        return from;
    case Motion::Angle: {
        // From 350 to 10 the difference is -340, which rounds to -1 turn and leaves 20, so halfway
        // gives 0 and not 180.
        const double turn = to - from - 360.0 * std::round((to - from) / 360.0);  // within -180..180
        const double angle = std::fmod(from + fraction * turn, 360.0);
        // fmod keeps the sign of its first operand: from 10 to 350 at fraction 0.75 the angle is
        // -5, which becomes 355.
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
    // Strictly rising times keep each control's points sorted for the binary search in valuesAt
    // and keep its divisor above zero. The first keyframe is exempt and may lie at 0 or later.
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
            // The reader's message goes out behind the file and keyframe number, so that a bad
            // value can be found in a long scenario.
            throw ScenarioError(where + ": " + error.what());
        }
    }
    // A control that this keyframe does not name gets no point here, so its value runs on towards
    // the next keyframe that does name it.
    for (const auto& [name, value] : state.values())
        tracks[name].emplace_back(keyframe.time, value);
    for (const std::string& warning : state.warnings())
        warnings.push_back(where + ": " + warning);
    return keyframe;
}

// A recorded track flown, its navaid tuned near the track's first point.
std::shared_ptr<const TrackFlight> flyTrack(const std::string& path, const TrackTuning& tuning, NavaidFile& navaids)
{
    // The track is loaded first because its first point goes into the station lookup; a bad track
    // therefore fails before the navaid database is asked for.
    const RecordedTrack track = RecordedTrack::load(path);
    const TrackPoint& first = track.points.front();
    nav::Station station =
        navaids.database().resolve(tuning.navaid, nav::Position{first.latitude, first.longitude, first.altitudeFt});
    return std::make_shared<const TrackFlight>(track, nav::Receiver(std::move(station)), tuning.course,
                                               tuning.variation);
}

// A scenario's "track" (a file beside it), "navaid", "course" and "variation".
std::shared_ptr<const TrackFlight> readTrackKeys(const json& document, const std::string& source,
                                                 NavaidFile* navaids)
{
    // The caller must have checked that the key exists: operator[] on a const json may not be
    // given a missing one.
    const json& file = document["track"];
    if (!file.is_string() || file.get<std::string>().empty())
        throw ScenarioError(source + ": \"track\" must name a recorded track (.gpx or .csv) beside the scenario");
    TrackTuning tuning;
    // A missing key reads as null, which is not a string, so absence and a wrong type end in the
    // same message.
    const json& navaid = document.value("navaid", json());
    if (!navaid.is_string() || navaid.get<std::string>().empty())
        throw ScenarioError(source + ": \"navaid\" must name the navaid to tune (\"OAK\", \"KSFO 28L\")");
    tuning.navaid = navaid.get<std::string>();
    const json& course = document.value("course", json());
    // The negated comparison refuses NaN as well, since NaN fails every ordering test.
    if (!course.is_number() || !(course.get<double>() >= 0) || course.get<double>() > 360)
        throw ScenarioError(source + ": \"course\" must be the selected course, degrees from 0 to 360");
    tuning.course = course.get<double>();
    if (document.contains("variation")) {
        const json& variation = document["variation"];
        if (!variation.is_number() || !(std::abs(variation.get<double>()) <= 180))
            throw ScenarioError(source + ": \"variation\" must be degrees east from -180 to 180");
        tuning.variation = variation.get<double>();
    }
    if (navaids == nullptr)
        throw ScenarioError(source + ": a flight from a recorded track needs a navaid database");
    // The track is looked up from the scenario's folder: source "flights/a.json" with track
    // "b.gpx" gives "flights/b.gpx". An absolute track path replaces the folder altogether.
    const std::string path = (std::filesystem::path(source).parent_path() / file.get<std::string>()).string();
    try {
        return flyTrack(path, tuning, *navaids);
    } catch (const TrackError&) {
        throw;  // it names the track's file
    } catch (const NoNavaidFile& missing) {
        // Rethrown as its own type so that a caller can tell a missing database from a faulty
        // scenario. This handler must stay ahead of the std::exception one, which would catch it
        // too.
        throw NoNavaidFile(source + ": " + missing.what());
    } catch (const std::exception& error) {
        throw ScenarioError(source + ": " + error.what());
    }
}

}  // namespace

// Errors from flyTrack leave here with their own types and texts, as there is no scenario file to
// name in front of them.
Scenario Scenario::fromTrack(const std::string& path, const TrackTuning& tuning, NavaidFile& navaids)
{
    Scenario scenario;
    scenario.title = std::filesystem::path(path).filename().string();
    scenario.frameRate = TrackFrameRate;
    scenario.width = TrackWidth;
    scenario.height = TrackHeight;
    scenario.recorded_ = flyTrack(path, tuning, navaids);
    // Twenty minutes at 30 frames per second come to exactly 36000 and still pass.
    if (scenario.duration() * scenario.frameRate > MaxFrames)
        throw ScenarioError(path + ": the flight is longer than " + std::to_string(MaxFrames) + " frames");
    return scenario;
}

Scenario Scenario::load(const std::string& path, NavaidFile* navaids)
{
    try {
        // The path goes along as source, which parse puts in its messages and uses to find a
        // track's folder; only reading errors need it added below.
        return parse(readInputFile(path, MaxScenarioBytes), path, navaids);
    } catch (const InputFileError& error) {
        throw ScenarioError(path + ": " + error.what());
    }
}

Scenario Scenario::parse(const std::string& text, const std::string& source, NavaidFile* navaids)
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
        static const std::set<std::string> known = {"title", "frameRate", "width",  "height",   "keyframes",
                                                    "track", "navaid",    "course", "variation"};
        // Unknown keys are errors because most missing keys are not: a misspelt "variation" would
        // otherwise silently fall back to the default.
        if (known.count(key) == 0)
            throw ScenarioError(source + ": unknown key \"" + key + "\"");
    }
    Scenario scenario;
    if (document.contains("title")) {
        if (!document["title"].is_string())
            throw ScenarioError(source + ": \"title\" must be text");
        scenario.title = document["title"].get<std::string>();
    }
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
    if (document.contains("track")) {
        if (document.contains("keyframes"))
            throw ScenarioError(source + ": a scenario has \"keyframes\" or a \"track\", not both");
        scenario.recorded_ = readTrackKeys(document, source, navaids);
    } else {
        // These keys have no effect on keyframes, so they are refused rather than ignored.
        for (const char* key : {"navaid", "course", "variation"}) {
            if (document.contains(key))
                throw ScenarioError(source + ": \"" + key + "\" goes with a recorded \"track\"");
        }
        // A missing list arrives as null and is refused there, so duration has a keyframe to read
        // afterwards.
        scenario.readKeyframes(document.value("keyframes", json()), source);
    }
    // This has to follow the reading of the track or keyframes, which duration depends on. It also
    // keeps the casts in frameCount and timestampMs from meeting huge values.
    if (scenario.duration() * scenario.frameRate > MaxFrames)
        throw ScenarioError(source + ": the flight is longer than " + std::to_string(MaxFrames) + " frames");
    return scenario;
}

void Scenario::readKeyframes(const json& keyframes, const std::string& source)
{
    if (!keyframes.is_array() || keyframes.empty())
        throw ScenarioError(source + ": \"keyframes\" must be a list of at least one keyframe");
    for (std::size_t i = 0; i < keyframes.size(); ++i) {
        const std::string where = source + ": keyframe " + std::to_string(i + 1);
        // The parameter hides the member of the same name, hence this->. On the first pass the
        // member list is still empty, so back() must not be called.
        this->keyframes.push_back(readKeyframe(keyframes[i], where, i == 0 ? 0.0 : this->keyframes.back().time,
                                               i == 0, tracks_, warnings));
    }
}

int Scenario::frameCount() const
{
    // Both ends are shown: 2 seconds at 30 frames per second make 61 frames. A part frame adds one
    // more: 1.01 seconds give 30.3, rounded up to 31, so 32 frames. The slack stops a product a
    // hair above a whole number from adding a frame.
    return static_cast<int>(std::ceil(duration() * frameRate - TimeSlack)) + 1;
}

double Scenario::frameTime(int frame) const
{
    // In a flight of 1.01 seconds at 30 frames per second, frame 31 would fall at 1.033 and is
    // held at 1.01, so the end is shown exactly.
    return std::min(frame / frameRate, duration());
}

int Scenario::timestampMs(int frame) const
{
    // Worked out from the frame number and not summed, so rounding does not pile up: 0, 33, 67,
    // 100 at 30 frames per second. Unlike frameTime, it is not cut off at the duration.
    return static_cast<int>(std::lround(frame * 1000.0 / frameRate));
}

std::map<std::string, double> Scenario::valuesAt(double time) const
{
    if (recorded_)
        return recorded_->valuesAt(time);
    std::map<std::string, double> values;
    for (const auto& [name, points] : tracks_) {
        // The result is used unchecked, so each name the state reader puts on a track must be one
        // that findControl knows.
        const Control& control = *findControl(name);
        const auto after = std::upper_bound(points.begin(), points.end(), time + TimeSlack,
                                            [](double t, const auto& point) { return t < point.first; });
        const std::size_t next = static_cast<std::size_t>(after - points.begin());
        // A control with a single point always ends here, since next is then either 0 or the size.
        if (next == 0 || next == points.size() || points[next - 1].first >= time - TimeSlack) {
            values[name] = points[next == 0 ? 0 : next - 1].second;  // held, or exactly a keyframe's value
            continue;
        }
        const auto& [fromTime, from] = points[next - 1];
        const auto& [toTime, to] = points[next];
        // With points (0, 100) and (2, 200) on a linear control, time 0.5 gives next 1, fraction
        // 0.25 and value 125.
        values[name] = between(control, from, to, (time - fromTime) / (toTime - fromTime));
    }
    return values;
}

std::size_t Scenario::keyframesUpTo(double time) const
{
    // Keyframes at 0, 1 and 2.5 give 2 at time 1. The search relies on the rising times that
    // readKeyframe enforces.
    const auto after = std::upper_bound(keyframes.begin(), keyframes.end(), time + TimeSlack,
                                        [](double t, const Keyframe& keyframe) { return t < keyframe.time; });
    return static_cast<std::size_t>(after - keyframes.begin());
}
