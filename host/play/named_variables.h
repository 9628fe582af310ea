// The variables that this kind of instrument reads, by the names our host's
// command line and session use for them, with the range the instrument is drawn
// for and the values beyond it that still have a picture; and the pilot units
// (dots) in which the two deviations may be given.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "cli/value_rule.h"
#include "contract/host_variables.h"

namespace host {

using commandline::Beyond;

struct NamedVariable {
    const char* name;
    std::uint32_t varId;
    const char* meaning;
    const char* range;  // what the instrument is drawn for, with the unit
    double low, high;   // that range, in `unit`
    const char* unit;
    Beyond beyond;
    const char* shownBeyond;  // what the instrument shows beyond the range, where it has a picture
};

inline constexpr NamedVariable NamedVariables[] = {
    {"heading", gauge::var::Heading, "heading, degrees (variable 81)", "0 to 360 degrees, any value wraps", 0, 360,
     "degrees", Beyond::Finite, "it wraps"},
    {"course", gauge::var::Course, "selected course, degrees (variable 45)", "0 to 360 degrees, any value wraps", 0,
     360, "degrees", Beyond::Finite, "it wraps"},
    {"deviation", gauge::var::Deviation, "lateral deviation (variable 40)",
     "-127 to 127, full scale left to right, in receiver units", -127, 127, "units", Beyond::Finite,
     "the bar lies past full scale"},
    {"glideslope", gauge::var::Glideslope, "glideslope deviation (variable 41)",
     "-120 to 120, the top dot to the bottom dot, in receiver units", -120, 120, "units", Beyond::Finite,
     "the pointer lies past the end of its scale"},
    {"distance", gauge::var::Distance, "distance, miles (variable 31)",
     "0 to 199.9 miles; outside it the miles flag shows", 0, 199.9, "miles", Beyond::Any, "the miles flag shows"},
    {"nav", gauge::var::NavSignal, "navigation signal, non-zero while received (variable 43)",
     "0 lost, 1 received; any other whole number is received too", 0, 1, "(0 lost, 1 received)", Beyond::Whole,
     "a whole number other than 0 is received"},
    {"gs", gauge::var::GlideslopeSignal, "glideslope signal, 0 or 1 (variable 44)", "0 lost, 1 received", 0, 1,
     "(0 lost, 1 received)", Beyond::Nothing, ""},
};

inline const NamedVariable* findNamedVariable(std::string_view name)
{
    for (const NamedVariable& variable : NamedVariables) {
        if (name == variable.name)
            return &variable;
    }
    return nullptr;
}

inline const NamedVariable* namedVariableById(std::uint32_t varId)
{
    for (const NamedVariable& variable : NamedVariables) {
        if (varId == variable.varId)
            return &variable;
    }
    return nullptr;
}

inline std::optional<std::uint32_t> namedVariable(std::string_view name)
{
    if (const NamedVariable* variable = findNamedVariable(name))
        return variable->varId;
    return std::nullopt;
}

// The instrument's dots. The course arrow's dots stand 22 and 44 px either side of
// its axis and the bar moves 0.35 px per unit of deviation. The glideslope dots
// stand 22 rows apart and the pointer moves 88 rows over 239 units; it is drawn at
// whole pixels, 44 rows below the top dot (the centre ring) from 0 units, so every
// whole number of dots puts it on a dot.
inline constexpr double DeviationUnitsPerDot = 22 / 0.35;         // 62.857...
inline constexpr double GlideslopeUnitsPerDot = 22 * 239.0 / 88;  // 59.75

// A variable given in dots: value = dots x unitsPerDot, with the same sign.
struct PilotUnit {
    const char* name;
    const char* variable;  // the NamedVariable it gives
    const char* meaning;
    double unitsPerDot;
};

inline constexpr PilotUnit PilotUnits[] = {
    {"deviation_dots", "deviation", "lateral deviation in dots (1 dot = 62.86 units; positive moves the bar left)",
     DeviationUnitsPerDot},
    {"glideslope_dots", "glideslope",
     "glideslope deviation in dots (1 dot = 59.75 units; positive moves the pointer down)", GlideslopeUnitsPerDot},
};

inline const PilotUnit* findPilotUnit(std::string_view name)
{
    for (const PilotUnit& unit : PilotUnits) {
        if (name == unit.name)
            return &unit;
    }
    return nullptr;
}

}  // namespace host
