// Drum transforms: ten times the digit that a drum shows, on the 0..100 scale of
// its strip. Only units, tens and hundreds count (the value times 0.001 is reduced
// to its fraction first). The order of operations is fixed: it decides the last bits.
#include "transforms/integer_conversions.h"
#include "transforms/transforms.h"

namespace transforms {

namespace {

// The helpers are inlined into each transform: a call between them would cost
// more than the work they do.
#define DRUM_STEP [[gnu::always_inline]] inline

// 10 * n formed in 32-bit integer arithmetic, wrapping like the host's own conversions.
DRUM_STEP double tenTimes(std::int32_t n)
{
    return static_cast<double>(static_cast<std::int32_t>(10u * static_cast<std::uint32_t>(n)));
}

// Hundreds position: the hundreds digit plus a fraction.
DRUM_STEP double hundredsPosition(double v)
{
    const double x = v * 0.001;
    return FractionOf(x) * 10.0;
}

// Tens position: the tens digit plus a fraction.
DRUM_STEP double tensPosition(double v)
{
    return FractionOf(hundredsPosition(v)) * 10.0;
}

DRUM_STEP double unitsRoll(double v)
{
    return (FractionOf(tensPosition(v)) * 10.0) * 10.0;
}

// A digit that stands still until the position's fraction reaches `threshold`, then
// rolls on to the next digit over the rest of the way (an odometer's carry).
DRUM_STEP double carryingDigit(double position, double threshold, double stretch)
{
    const double digit = TruncateToInt32AsDouble(position);
    const double rest = position - digit;
    if (__builtin_isgreaterequal(rest, threshold)) {
        double u = rest - threshold;
        u = u * stretch;
        u = digit + u;
        return u * 10.0;
    }
    return (digit + 0.0) * 10.0;
}

}  // namespace

double __stdcall BearingUnitsRoll(ModuleVar* var)
{
    return unitsRoll(var->value);
}

double __stdcall BearingTensDigit(ModuleVar* var)
{
    return tenTimes(TruncateToInt32(tensPosition(var->value)));
}

double __stdcall BearingHundredsDigit(ModuleVar* var)
{
    return tenTimes(TruncateToInt32(hundredsPosition(var->value)));
}

double __stdcall MilesUnitsRoll(ModuleVar* var)
{
    double v = var->value;
    if (!__builtin_isgreaterequal(v, 0.0))  // negative or not a number
        v = 0.0;
    return unitsRoll(v);
}

double __stdcall MilesTensRoll(ModuleVar* var)
{
    return carryingDigit(tensPosition(var->value), 0.9, 10.0);
}

double __stdcall MilesHundredsRoll(ModuleVar* var)
{
    return carryingDigit(hundredsPosition(var->value), 0.99, 100.0);
}

}  // namespace transforms
