// Simulation variables by the host's numbers, and how they reach a gauge's
// ModuleVar records: variable 43 as a 32-bit integer in the first four bytes of
// `value`, every other one as a double.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>

#include "contract/host_variables.h"
#include "contract/records.h"

namespace host {

inline constexpr std::uint32_t IntegerVariable = gauge::var::NavSignal;

class Variables {
public:
    // A plausible aircraft in flight, navigation and glideslope received.
    Variables();

    double get(std::uint32_t varId) const
    {
        return varId < DirectIds ? direct_[varId] : other(varId);
    }
    void set(std::uint32_t varId, double value);

    // Stores the variable that `var` names into its value, in that variable's form.
    // Inline and without a search: RefreshVar does this at every course-transform call.
    void store(gauge::ModuleVar& var) const
    {
        if (var.varId == IntegerVariable)
            storeInteger(var);
        else
            var.value = get(var.varId);
    }

    // Every variable that has been set, by number.
    std::map<std::uint32_t, double> all() const;

private:
    // The low numbers, where every variable of a panel gauge lies, are a plain table.
    static constexpr std::uint32_t DirectIds = 256;

    double other(std::uint32_t varId) const;
    void storeInteger(gauge::ModuleVar& var) const;

    std::array<double, DirectIds> direct_{};
    std::bitset<DirectIds> directSet_;
    std::map<std::uint32_t, double> others_;
};

}  // namespace host
