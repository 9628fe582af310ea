// Integer conversions of the drum transforms. None ever executes an invalid
// conversion: NaN, infinities and out-of-range values are sorted out by quiet
// comparisons first, so no floating-point exception can be raised here.
#pragma once

#include <cstdint>

namespace transforms {

inline constexpr double Two31 = 2147483648.0;
inline constexpr double Two63 = 9223372036854775808.0;

// |t| < 2^31, the common case, where the truncation is one plain conversion.
inline bool InInt32Range(double t)
{
    return __builtin_expect(__builtin_isless(__builtin_fabs(t), Two31), 1);
}

// The low 32 bits, read as signed, of the integer part of t, for 2^31 <= |t| < 2^63.
// In double arithmetic, every step exact and every conversion within the 32-bit
// range: t = high * 2^32 + rest, with |high| < 2^31 and |rest| < 2^32 of the sign of
// t, so the low bits are those of rest's truncation; a rest beyond ±2^31 is moved by
// 2^31 before it is converted, and the 2^31 added back modulo 2^32.
inline std::int32_t LowBitsOfLargeInteger(double t)
{
    constexpr double Two32 = 4294967296.0;
    const double high = static_cast<double>(static_cast<std::int32_t>(t * (1.0 / Two32)));
    const double rest = t - high * Two32;
    std::uint32_t low;
    if (__builtin_isgreaterequal(rest, Two31))
        low = 0x80000000u + static_cast<std::uint32_t>(static_cast<std::int32_t>(rest - Two31));
    else if (__builtin_islessequal(rest, -Two31))
        low = 0x80000000u + static_cast<std::uint32_t>(static_cast<std::int32_t>(rest + Two31));
    else
        low = static_cast<std::uint32_t>(static_cast<std::int32_t>(rest));
    return static_cast<std::int32_t>(low);
}

// Truncates toward zero to a 64-bit integer and keeps its low 32 bits, read as signed.
// NaN, infinities and values whose truncation lies outside the 64-bit range give 0.
inline std::int32_t TruncateToInt32(double t)
{
    if (InInt32Range(t))
        return static_cast<std::int32_t>(t);
    if (!__builtin_isless(__builtin_fabs(t), Two63))
        return 0;  // NaN, infinity, or beyond 64 bits
    return LowBitsOfLargeInteger(t);
}

// TruncateToInt32(t) converted to a double, for |t| < 2^31 only. The packed
// conversions keep the value in the SSE unit, which is quicker than a round trip
// through an integer register; the result is the same. The upper lane is cleared
// first (movq), so it converts a zero, which is valid. Written as instructions
// because a vector type in the function makes the compiler realign the stack.
inline double TruncatedInRange(double t)
{
    double truncated;
    asm("movq %1, %0\n\tcvttpd2dq %0, %0\n\tcvtdq2pd %0, %0" : "=x"(truncated) : "x"(t));
    return truncated;
}

// TruncateToInt32(t) converted to a double.
inline double TruncateToInt32AsDouble(double t)
{
    if (InInt32Range(t))
        return TruncatedInRange(t);
    return static_cast<double>(TruncateToInt32(t));
}

// t minus its truncation, in double arithmetic.
inline double FractionOf(double t)
{
    return t - TruncateToInt32AsDouble(t);
}

}  // namespace transforms
