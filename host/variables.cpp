#include "host/variables.h"

#include <cmath>
#include <cstring>

namespace host {

Variables::Variables()
    : values_{
          {81, 30.0},   // heading
          {45, 55.0},   // selected course
          {40, 30.0},   // lateral deviation
          {41, -35.0},  // glideslope deviation
          {31, 12.4},   // distance
          {43, 1.0},    // navigation signal received
          {44, 1.0},    // glideslope signal received
      }
{
}

double Variables::get(std::uint32_t varId) const
{
    const auto found = values_.find(varId);
    return found == values_.end() ? 0.0 : found->second;
}

void Variables::store(gauge::ModuleVar& var) const
{
    const double value = get(var.varId);
    if (var.varId == IntegerVariable) {
        // Saturating conversion: NaN and out-of-range values never reach the integer.
        std::int32_t integer = 0;
        if (value >= 2147483647.0)
            integer = 2147483647;
        else if (value <= -2147483648.0)
            integer = -2147483647 - 1;
        else if (!std::isnan(value))
            integer = static_cast<std::int32_t>(value);
        std::memset(&var.value, 0, sizeof var.value);
        std::memcpy(&var.value, &integer, sizeof integer);
    } else {
        var.value = value;
    }
}

}  // namespace host
