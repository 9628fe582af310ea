// A scripted flight: a frame rate, a panel size and keyframes. Each keyframe has a
// time in seconds, any of the controls' values (in units or dots, as the state
// reader takes them) and any knob clicks (design-pixel
// points, clicked in order at that time). Between two keyframes that name a control
// its value moves as the control's Motion says; before the first and after the last
// it holds. Controls that no keyframe names keep the state the flight starts from.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "controls.h"

struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Keyframe {  // its controls' values are on the scenario's tracks
    double time;
    std::vector<Click> clicks;
};

class Scenario {
public:
    // Reads and checks a scenario file; a ScenarioError names the file and the key or
    // keyframe at fault.
    static Scenario load(const std::string& path);
    // The same for the file's text; `source` names it in errors.
    static Scenario parse(const std::string& text, const std::string& source);

    std::string title;
    double frameRate = 0;
    int width = 0, height = 0;
    std::vector<Keyframe> keyframes;
    // A line for each value outside its control's range, naming the file and keyframe.
    std::vector<std::string> warnings;

    double duration() const { return keyframes.back().time; }
    // Frame i shows time i / frameRate, the last one the last keyframe's time.
    int frameCount() const;
    double frameTime(int frame) const;
    int timestampMs(int frame) const;  // when frame i starts in the animation

    // The value at time t of every control that some keyframe names.
    std::map<std::string, double> valuesAt(double time) const;
    // How many keyframes lie at or before t: their clicks are due by then.
    std::size_t keyframesUpTo(double time) const;

private:
    // For each control named anywhere, its (time, value) points in time order.
    std::map<std::string, std::vector<std::pair<double, double>>> tracks_;
};
