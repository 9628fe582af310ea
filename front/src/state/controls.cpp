/*
 * Looks names up in the Controls and PilotUnits tables, joins the Controls table with the host's
 * description for the page, and checks numbers that people give. Both finders return a pointer
 * into a constant table, valid for the whole run, or null for an unknown name.
 */
#include "state/controls.h"

#include <cmath>

const Control* findControl(std::string_view name)
{
    for (const Control& control : Controls) {
        if (name == control.name)
            return &control;
    }
    return nullptr;
}

const PilotUnit* findPilotUnit(std::string_view name)
{
    for (const PilotUnit& unit : PilotUnits) {
        if (name == unit.name)
            return &unit;
    }
    return nullptr;
}

nlohmann::json controlsJson(const nlohmann::json& description)
{
    nlohmann::json list = nlohmann::json::array();
    for (const Control& control : Controls) {
        // The result follows the table's order and holds only controls that the description also
        // names; the limits come from the description's low and high, not from the table's own min
        // and max.
        for (const nlohmann::json& variable : description.value("variables", nlohmann::json::array())) {
            if (variable.value("name", "") != control.name)
                continue;
            list.push_back({{"name", control.name}, {"varId", variable["varId"]}, {"label", control.label},
                            {"unit", control.unit},
                            {"min", variable["low"]}, {"max", variable["high"]}, {"step", control.step},
                            {"motion", control.motion == Motion::Angle    ? "angle"
                                       : control.motion == Motion::Step ? "step"
                                                                        : "linear"}});
            for (const nlohmann::json& unit : description.value("pilotUnits", nlohmann::json::array())) {
                if (unit.value("variable", "") == control.name)
                    list.back()["dots"] = {{"name", unit["name"]}, {"unitsPerDot", unit["unitsPerDot"]}};
            }
        }
    }
    return list;
}

bool wholeNumber(const nlohmann::json& value, int low, int high)
{
    // A double with no fraction counts as whole, so 3.0 passes and 3.5 does not.
    return value.is_number() && std::floor(value.get<double>()) == value.get<double>() &&
           value.get<double>() >= low && value.get<double>() <= high;
}

std::optional<Click> clickPoint(const nlohmann::json& point)
{
    // Type and size are tested before the elements are read, and the range before the conversion
    // to int.
    if (!point.is_array() || point.size() != 2 || !wholeNumber(point[0], -MaxDesignPixel, MaxDesignPixel) ||
        !wholeNumber(point[1], -MaxDesignPixel, MaxDesignPixel))
        return std::nullopt;
    return Click{point[0].get<int>(), point[1].get<int>()};
}
