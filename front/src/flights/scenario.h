// A scripted flight: a frame rate, a panel size and either keyframes or a recorded
// track. Each keyframe has a time in seconds, any of the controls' values (in units
// or dots, as the state reader takes them) and any knob clicks (design-pixel points,
// clicked in order at that time). Between two keyframes that name a control its
// value moves as the control's Motion says; before the first and after the last it
// holds. Controls that no keyframe names keep the state the flight starts from. A
// recorded track, flown with a navaid tuned and a course selected, gives every
// control at every time (TrackFlight).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/controls.h"
#include "flights/navaid_file.h"
#include "flights/track_flight.h"

struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a recorded track is flown with.
struct TrackTuning {
    std::string navaid;               // as pilots name it: "OAK", "KSFO 28L", "116.80"
    double course = 0;                // the selected course, degrees magnetic
    std::optional<double> variation;  // degrees east, for headings made magnetic; default the station's
};

struct Keyframe {  // its controls' values are on the scenario's tracks
    double time;
    std::vector<Click> clicks;
};

class Scenario {
public:
    // Reads and checks a scenario file; a ScenarioError names the file and the key or
    // keyframe at fault. A scenario of a recorded track tunes its navaid in `navaids`
    // (the track's file lies beside the scenario's).
    static Scenario load(const std::string& path, NavaidFile* navaids = nullptr);
    // The same for the file's text; `source` names it in errors.
    static Scenario parse(const std::string& text, const std::string& source, NavaidFile* navaids = nullptr);
    // A recorded track (.gpx, .csv) flown at 30 frames per second at the design size.
    static Scenario fromTrack(const std::string& path, const TrackTuning& tuning, NavaidFile& navaids);

    std::string title;
    double frameRate = 0;
    int width = 0, height = 0;
    std::vector<Keyframe> keyframes;
    // A line for each value outside its control's range, naming the file and keyframe.
    std::vector<std::string> warnings;

    double duration() const { return recorded_ ? recorded_->duration() : keyframes.back().time; }
    // The recorded track flown, if this flight is one.
    const TrackFlight* recorded() const { return recorded_.get(); }
    // Frame i shows time i / frameRate, the last one the last keyframe's time.
    int frameCount() const;
    double frameTime(int frame) const;
    int timestampMs(int frame) const;  // when frame i starts in the animation

    // The value at time t of every control that some keyframe names (of every
    // control, for a recorded track).
    std::map<std::string, double> valuesAt(double time) const;
    // How many keyframes lie at or before t: their clicks are due by then.
    std::size_t keyframesUpTo(double time) const;

private:
    void readKeyframes(const nlohmann::json& keyframes, const std::string& source);

    // For each control named anywhere, its (time, value) points in time order.
    std::map<std::string, std::vector<std::pair<double, double>>> tracks_;
    std::shared_ptr<const TrackFlight> recorded_;
};
