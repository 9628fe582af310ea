/*
 * Keeps simulation variables in two stores split by number: a plain array below DirectIds and a
 * map from there up. A variable that was not set reads as 0.0 from either, so the array has a bit
 * per number that lets all() leave out untouched entries.
 */
#include "host/play/variables.h"
#include "contract/host_variables.h"

#include <cmath>
#include <cstring>

namespace host {

Variables::Variables()
{
    set(gauge::var::Heading, 30.0);
    set(gauge::var::Course, 55.0);
    set(gauge::var::Deviation, 30.0);
    set(gauge::var::Glideslope, -35.0);
    set(gauge::var::Distance, 12.4);
    set(gauge::var::NavSignal, 1.0);  // received
    set(gauge::var::GlideslopeSignal, 1.0);  // received
}

void Variables::set(std::uint32_t varId, double value)
{
    if (varId < DirectIds) {
        direct_[varId] = value;
        directSet_.set(varId);
    } else {
        others_[varId] = value;
    }
}

double Variables::other(std::uint32_t varId) const
{
    const auto found = others_.find(varId);
    return found == others_.end() ? 0.0 : found->second;
}

std::map<std::uint32_t, double> Variables::all() const
{
    // The two stores cover separate number ranges, so adding the array's entries cannot overwrite
    // one from the map.
    std::map<std::uint32_t, double> values = others_;
    for (std::uint32_t varId = 0; varId < DirectIds; ++varId) {
        if (directSet_.test(varId))
            values[varId] = direct_[varId];
    }
    return values;
}

void Variables::storeInteger(gauge::ModuleVar& var) const
{
    // Saturating conversion: NaN and out-of-range values never reach the integer.
    const double value = get(var.varId);
    // Casting an out-of-range double is undefined, hence the limits come first: 3e9 gives
    // 2147483647, -35.7 truncates to -35, and NaN fails both comparisons and leaves 0.
    std::int32_t integer = 0;
    if (value >= 2147483647.0)
        integer = 2147483647;
    else if (value <= -2147483648.0)
        integer = -2147483647 - 1;
    else if (!std::isnan(value))
        integer = static_cast<std::int32_t>(value);
    // Clears the whole double first, so the bytes beyond the integer are zero and not left over
    // from an earlier value.
    std::memset(&var.value, 0, sizeof var.value);
    std::memcpy(&var.value, &integer, sizeof integer);
}

}  // namespace host
