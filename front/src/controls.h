// The instrument's state variables as people set them: by the session's names, with
// a unit, a range, a step for the page's controls, and how a value moves between two
// scenario keyframes. And the checks of the other numbers people give: whole numbers
// and click points.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

enum class Motion {
    Linear,  // straight from one value to the next
    Angle,   // degrees, the short way round, kept within 0 to 360
    Step,    // a signal: holds its value until the next keyframe
};

struct Control {
    const char* name;   // as the session names the variable
    const char* label;
    const char* unit;
    double min, max, step;
    Motion motion;
};

inline constexpr Control Controls[] = {
    {"heading", "Heading", "degrees", 0, 360, 0.5, Motion::Angle},
    {"course", "Course", "degrees", 0, 360, 1, Motion::Angle},
    {"deviation", "Lateral deviation", "units (127 full scale)", -127, 127, 1, Motion::Linear},
    {"glideslope", "Glideslope deviation", "units (119 full scale)", -119, 119, 1, Motion::Linear},
    {"distance", "Distance", "miles", 0, 199.9, 0.1, Motion::Linear},
    {"nav", "Navigation signal", "0 lost, 1 received", 0, 1, 1, Motion::Step},
    {"gs", "Glideslope signal", "0 lost, 1 received", 0, 1, 1, Motion::Step},
};

const Control* findControl(std::string_view name);

// The value a person gave for a control, checked: a number within its range. The
// error says which control and what it accepts.
std::optional<std::string> controlValueError(const Control& control, const nlohmann::json& value);

// The controls as the page receives them.
nlohmann::json controlsJson();

// How far from the panel's origin, either way, a click or a point may be.
inline constexpr int MaxDesignPixel = 8192;

struct Click {
    int x, y;  // design pixels
};

// Whether a JSON value is a whole number from low to high.
bool wholeNumber(const nlohmann::json& value, int low, int high);

// An [x, y] point of whole design pixels within MaxDesignPixel; nothing when it is not one.
std::optional<Click> clickPoint(const nlohmann::json& point);
