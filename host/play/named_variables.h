// The variables that this kind of instrument reads, by the names our host's
// command line and session use for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "contract/host_variables.h"

namespace host {

struct NamedVariable {
    const char* name;
    std::uint32_t varId;
    const char* meaning;
    const char* range;  // what the instrument shows, with the unit; values beyond it are taken as given
};

inline constexpr NamedVariable NamedVariables[] = {
    {"heading", gauge::var::Heading, "heading, degrees (variable 81)", "0 to 360 degrees, any value wraps"},
    {"course", gauge::var::Course, "selected course, degrees (variable 45)", "0 to 360 degrees, any value wraps"},
    {"deviation", gauge::var::Deviation, "lateral deviation (variable 40)",
     "-127 to 127, full scale left to right, in receiver units"},
    {"glideslope", gauge::var::Glideslope, "glideslope deviation (variable 41)",
     "-119 to 119, full scale below to above, in receiver units"},
    {"distance", gauge::var::Distance, "distance, miles (variable 31)",
     "0 to 199.9 miles; outside it the miles flag shows"},
    {"nav", gauge::var::NavSignal, "navigation signal, non-zero while received (variable 43)",
     "0 lost, non-zero received (a whole number)"},
    {"gs", gauge::var::GlideslopeSignal, "glideslope signal, 0 or 1 (variable 44)", "0 lost, 1 received"},
};

inline std::optional<std::uint32_t> namedVariable(std::string_view name)
{
    for (const NamedVariable& variable : NamedVariables) {
        if (name == variable.name)
            return variable.varId;
    }
    return std::nullopt;
}

}  // namespace host
