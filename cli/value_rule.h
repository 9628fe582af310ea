// The one rule for values beyond a variable's range, which both tools apply: which
// values the instrument still has a picture for, and how a message says what it takes.
#pragma once

#include <cmath>

namespace commandline {

// Which values beyond a variable's range the instrument still has a picture for.
enum class Beyond {
    Finite,   // any finite value: an angle wraps, a bar or pointer lies past its scale
    Any,      // NaN and infinities too: outside its range the miles flag shows
    Whole,    // any whole 32-bit number: every non-zero one is a received signal
    Nothing,  // none: the flag has a picture for 0 and 1 only
};

inline bool whole32(double value)
{
    return std::isfinite(value) && std::floor(value) == value && value >= -2147483648.0 && value <= 2147483647.0;
}

// Whether the instrument has a picture for the value at all; low and high are the range.
inline bool hasPicture(Beyond beyond, double value, double low, double high)
{
    switch (beyond) {
    case Beyond::Finite:
        return std::isfinite(value);
    case Beyond::Any:
        return true;
    case Beyond::Whole:
        return whole32(value);
    case Beyond::Nothing:
    default:
        return whole32(value) && value >= low && value <= high;
    }
}

// What a variable takes, as a refusal says it.
inline const char* takes(Beyond beyond)
{
    switch (beyond) {
    case Beyond::Finite:
        return "a finite number";
    case Beyond::Whole:
        return "a whole number";
    case Beyond::Nothing:
        return "0 or 1";
    case Beyond::Any:
    default:
        return "a number";
    }
}

}  // namespace commandline
