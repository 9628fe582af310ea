// Drum transforms: ten times the digit that a drum shows, on the 0..100 scale of
// its strip. Only units, tens and hundreds count (the value times 0.001 is reduced
// to its fraction first). The order of operations is fixed: it decides the last bits.
#include "module/integer_conversions.h"
#include "module/transforms.h"

namespace transforms {

namespace {

// The steps are inlined into each transform: a call between them would cost more
// than the work they do.
#define DRUM_STEP [[gnu::always_inline]] inline

// How a step truncates a position. Checked sorts NaN, infinities and large values
// out first; InRange converts directly, for positions known to lie within ±2^31.
struct Checked {
    static double fraction(double t) { return FractionOf(t); }
    static double truncated(double t) { return TruncateToInt32AsDouble(t); }
    static std::int32_t integer(double t) { return TruncateToInt32(t); }
};
struct InRange {
    static double fraction(double t) { return t - TruncatedInRange(t); }
    static double truncated(double t) { return TruncatedInRange(t); }
    static std::int32_t integer(double t) { return static_cast<std::int32_t>(t); }
};

// Every position starts from x = v * 0.001. When x lies within ±2^31, each later
// position is a fraction times 10 and lies within ±10, so the steps need no checks;
// otherwise (NaN, infinities, huge values) every step takes the checked conversions.
template <class Steps>
DRUM_STEP double fromThousandths(double v, Steps steps)
{
    const double x = v * 0.001;
    if (InInt32Range(x)) [[likely]]
        return steps(x, InRange{});
    return steps(x, Checked{});
}

// 10 * n formed in 32-bit integer arithmetic, wrapping like the host's own conversions.
DRUM_STEP double tenTimes(std::int32_t n)
{
    return static_cast<double>(static_cast<std::int32_t>(10u * static_cast<std::uint32_t>(n)));
}

// Hundreds position: the hundreds digit plus a fraction.
template <class T>
DRUM_STEP double hundredsPosition(double x, T)
{
    return T::fraction(x) * 10.0;
}

// Tens position: the tens digit plus a fraction.
template <class T>
DRUM_STEP double tensPosition(double x, T t)
{
    return T::fraction(hundredsPosition(x, t)) * 10.0;
}

template <class T>
DRUM_STEP double unitsRoll(double x, T t)
{
    return (T::fraction(tensPosition(x, t)) * 10.0) * 10.0;
}

// A digit that stands still until the position's fraction reaches `threshold`, then
// rolls on to the next digit over the rest of the way (an odometer's carry).
template <class T>
DRUM_STEP double carryingDigit(double position, double threshold, double stretch, T)
{
    const double digit = T::truncated(position);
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
    return fromThousandths(var->value, [](double x, auto t) { return unitsRoll(x, t); });
}

double __stdcall BearingTensDigit(ModuleVar* var)
{
    return fromThousandths(var->value, [](double x, auto t) {
        return tenTimes(decltype(t)::integer(tensPosition(x, t)));
    });
}

double __stdcall BearingHundredsDigit(ModuleVar* var)
{
    return fromThousandths(var->value, [](double x, auto t) {
        return tenTimes(decltype(t)::integer(hundredsPosition(x, t)));
    });
}

double __stdcall MilesUnitsRoll(ModuleVar* var)
{
    double v = var->value;
    if (!__builtin_isgreaterequal(v, 0.0))  // negative or not a number
        v = 0.0;
    return fromThousandths(v, [](double x, auto t) { return unitsRoll(x, t); });
}

double __stdcall MilesTensRoll(ModuleVar* var)
{
    return fromThousandths(var->value, [](double x, auto t) { return carryingDigit(tensPosition(x, t), 0.9, 10.0, t); });
}

double __stdcall MilesHundredsRoll(ModuleVar* var)
{
    return fromThousandths(var->value,
                           [](double x, auto t) { return carryingDigit(hundredsPosition(x, t), 0.99, 100.0, t); });
}

}  // namespace transforms
