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
};

inline constexpr NamedVariable NamedVariables[] = {
    {"heading", gauge::var::Heading, "heading, degrees (variable 81)"},
    {"course", gauge::var::Course, "selected course, degrees (variable 45)"},
    {"deviation", gauge::var::Deviation, "lateral deviation (variable 40)"},
    {"glideslope", gauge::var::Glideslope, "glideslope deviation (variable 41)"},
    {"distance", gauge::var::Distance, "distance, miles (variable 31)"},
    {"nav", gauge::var::NavSignal, "navigation signal, non-zero while received (variable 43)"},
    {"gs", gauge::var::GlideslopeSignal, "glideslope signal, 0 or 1 (variable 44)"},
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
