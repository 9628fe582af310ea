// The course-relative angle of the course pointer, the flag selectors and the
// glideslope scaling. Comparisons are the quiet kind, so a NaN raises nothing.
#include "module/gauge.h"
#include "module/host.h"
#include "module/transforms.h"

namespace transforms {

double __stdcall CourseRelativeAngle(ModuleVar* var)
{
    const double course = var->value;  // read before the host refreshes anything
    hsi::hostService<gauge::VarService>(gauge::RefreshVarSlot)(&hsi::HeadingVar);
    double d = hsi::HeadingVar.value - course;
    if (!__builtin_isgreaterequal(d, 0.0))  // negative or not a number
        d = d - (-360.0);
    if (__builtin_isgreater(d, 360.0))
        d = d - 360.0;
    return d;
}

double __stdcall MilesInRange(ModuleVar* var)
{
    const double v = var->value;
    if (!__builtin_isgreaterequal(v, 0.0))
        return 0.0;
    if (__builtin_isgreater(v, 199.9))
        return 0.0;
    return 1.0;
}

// Variable 43 arrives as a 32-bit integer in the first four bytes of value.
double __stdcall NavValid(ModuleVar* var)
{
    std::int32_t signal;
    __builtin_memcpy(&signal, &var->value, sizeof signal);
    return signal == 0 ? 0.0 : 1.0;
}

double __stdcall PassThrough(ModuleVar* var)
{
    return var->value;
}

// 88 px of travel over 239 units; the factor is 88 times the double nearest 1/239.
constexpr double GlideslopeFactor = __builtin_bit_cast(double, 0x3FD7909A3E202246ULL);
static_assert(GlideslopeFactor == 88.0 * (1.0 / 239.0));

double __stdcall GlideslopeScale(ModuleVar* var)
{
    const double t = var->value - (-120.0);
    return t * GlideslopeFactor;
}

}  // namespace transforms
