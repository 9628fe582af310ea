/*
 * Looks up entries of the Controls table, checks JSON values against their ranges and describes
 * the table as JSON. Values that fail a check are reported through the return value, not by an
 * exception.
 */
#include "controls.h"

#include <cmath>
#include <cstdio>

const Control* findControl(std::string_view name)
{
    for (const Control& control : Controls) {
        if (name == control.name)
            return &control;
    }
    return nullptr;
}

namespace {

std::string number(double value)
{
    char text[32];
    // %g drops trailing zeros, so 360 reads "360" in the message.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::optional<std::string> controlValueError(const Control& control, const nlohmann::json& value)
{
    // The type test comes first because get<double>() throws for anything but a number. Both
    // limits are allowed values.
    const bool inRange = value.is_number() && std::isfinite(value.get<double>()) &&
                         value.get<double>() >= control.min && value.get<double>() <= control.max;
    if (inRange)
        return std::nullopt;
    return std::string("\"") + control.name + "\" must be a number from " + number(control.min) + " to " +
           number(control.max) + " (" + control.unit + ")";
}

nlohmann::json controlsJson()
{
    nlohmann::json list = nlohmann::json::array();
    for (const Control& control : Controls) {
        list.push_back({{"name", control.name}, {"label", control.label}, {"unit", control.unit},
                        {"min", control.min}, {"max", control.max}, {"step", control.step},
                        {"motion", control.motion == Motion::Angle    ? "angle"
                                   : control.motion == Motion::Step ? "step"
                                                                    : "linear"}});
    }
    return list;
}

bool wholeNumber(const nlohmann::json& value, int low, int high)
{
    // Judged by value, not by JSON type: 3.0 passes and 3.5 does not.
    return value.is_number() && std::floor(value.get<double>()) == value.get<double>() &&
           value.get<double>() >= low && value.get<double>() <= high;
}

std::optional<Click> clickPoint(const nlohmann::json& point)
{
    // The array and size tests guard the indexing, and the range test ensures that both numbers
    // fit an int. [12.0, 40] gives the click 12, 40; negative coordinates are accepted too.
    if (!point.is_array() || point.size() != 2 || !wholeNumber(point[0], -MaxDesignPixel, MaxDesignPixel) ||
        !wholeNumber(point[1], -MaxDesignPixel, MaxDesignPixel))
        return std::nullopt;
    return Click{point[0].get<int>(), point[1].get<int>()};
}
