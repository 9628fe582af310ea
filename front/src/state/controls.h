// The instrument's state variables as people set them: by the session's names, with
// a unit, a range, a step for the page's controls, how a value moves between two
// scenario keyframes and what the instrument shows beyond the range; the two
// deviations in dots. And the checks of the other numbers people give: whole numbers
// and click points.
#pragma once

#include <optional>

#include "panel_size.h"
#include "value_rule.h"
#include <string_view>

#include <nlohmann/json.hpp>

#include "model.h"

enum class Motion {
    Linear,  // straight from one value to the next
    Angle,   // degrees, the short way round, kept within 0 to 360
    Step,    // a signal: holds its value until the next keyframe
};

using commandline::Beyond;

struct Control {
    const char* name;   // as the session names the variable
    const char* label;
    const char* unit;
    double min, max, step;  // the range the instrument is drawn for, and the slider's travel
    Motion motion;
    Beyond beyond;
    const char* shownBeyond;  // what the instrument shows beyond the range, where it has a picture
};

inline constexpr Control Controls[] = {
    {"heading", "Heading", "degrees", 0, 360, 0.5, Motion::Angle, Beyond::Finite, "it wraps"},
    {"course", "Course", "degrees", 0, 360, 1, Motion::Angle, Beyond::Finite, "it wraps"},
    {"deviation", "Lateral deviation", "units", -127, 127, 1, Motion::Linear, Beyond::Finite,
     "the bar lies past full scale"},
    {"glideslope", "Glideslope deviation", "units", -120, 120, 1, Motion::Linear, Beyond::Finite,
     "the pointer lies past the end of its scale"},
    {"distance", "Distance", "miles", 0, 199.9, 0.1, Motion::Linear, Beyond::Any, "the miles flag shows"},
    {"nav", "Navigation signal", "(0 lost, 1 received)", 0, 1, 1, Motion::Step, Beyond::Whole,
     "a whole number other than 0 is received"},
    {"gs", "Glideslope signal", "(0 lost, 1 received)", 0, 1, 1, Motion::Step, Beyond::Nothing, ""},
};

const Control* findControl(std::string_view name);

// The instrument's dots, as the host takes them and the navigation model gives them.
struct PilotUnit {
    const char* name;     // the key that gives the control in dots
    const char* control;  // the control it gives
    double unitsPerDot;  // the control's value is dots x unitsPerDot
};

inline constexpr PilotUnit PilotUnits[] = {
    {"deviation_dots", "deviation", nav::LateralUnitsPerDot},
    {"glideslope_dots", "glideslope", nav::VerticalUnitsPerDot},
};

const PilotUnit* findPilotUnit(std::string_view name);

// The controls as the page receives them: each variable that the host's session
// describes, with the range and the dots the host gives it, and this table's label,
// unit, step and motion.
nlohmann::json controlsJson(const nlohmann::json& description);

// How far from the panel's origin, either way, a click or a point may be.
inline constexpr int MaxDesignPixel = commandline::MaxPanelSide;

struct Click {
    int x, y;  // design pixels
};

// Whether a JSON value is a whole number from low to high.
bool wholeNumber(const nlohmann::json& value, int low, int high);

// An [x, y] point of whole design pixels within MaxDesignPixel; nothing when it is not one.
std::optional<Click> clickPoint(const nlohmann::json& point);
