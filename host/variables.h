// Simulation variables by the host's numbers, and how they reach a gauge's
// ModuleVar records: variable 43 as a 32-bit integer in the first four bytes of
// `value`, every other one as a double.
#pragma once

#include <cstdint>
#include <map>

#include "display/records.h"

namespace host {

inline constexpr std::uint32_t IntegerVariable = 43;  // the navigation signal

class Variables {
public:
    // A plausible aircraft in flight, navigation and glideslope received.
    Variables();

    double get(std::uint32_t varId) const;
    void set(std::uint32_t varId, double value) { values_[varId] = value; }

    // Stores the variable that `var` names into its value, in that variable's form.
    void store(gauge::ModuleVar& var) const;

    const std::map<std::uint32_t, double>& all() const { return values_; }

private:
    std::map<std::uint32_t, double> values_;
};

}  // namespace host
