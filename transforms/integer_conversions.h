// Integer conversions of the drum transforms. Neither ever executes an invalid
// conversion: NaN, infinities and out-of-range values are sorted out by quiet
// comparisons first, so no floating-point exception can be raised here.
#pragma once

#include <cstdint>

namespace transforms {

// The low 32 bits, read as signed, of the integer part of t, for 2^31 <= |t| < 2^63.
// Taken from the bits, since 32-bit code has no SSE2 conversion to 64 bits. Out of
// line and cold: such values are rare, and inlined this path would keep t in memory
// on the common path too.
[[gnu::noinline, gnu::cold]] inline std::int32_t LowBitsOfLargeInteger(double t)
{
    std::uint64_t bits;
    __builtin_memcpy(&bits, &t, sizeof bits);
    const int exponent = static_cast<int>((bits >> 52) & 0x7ff) - 1075;  // value = mantissa * 2^exponent
    const std::uint64_t mantissa = (bits & 0xfffffffffffffULL) | (1ULL << 52);
    const std::uint64_t integer = exponent >= 0 ? mantissa << exponent : mantissa >> -exponent;
    const std::uint32_t low = static_cast<std::uint32_t>(integer);
    return static_cast<std::int32_t>(bits >> 63 ? 0u - low : low);
}

// Truncates toward zero to a 64-bit integer and keeps its low 32 bits, read as signed.
// NaN, infinities and values whose truncation lies outside the 64-bit range give 0.
inline std::int32_t TruncateToInt32(double t)
{
    constexpr double Two31 = 2147483648.0;
    constexpr double Two63 = 9223372036854775808.0;
    const double magnitude = __builtin_fabs(t);
    if (__builtin_isless(magnitude, Two31))
        return static_cast<std::int32_t>(t);  // exact, in range: one cvttsd2si
    if (!__builtin_isless(magnitude, Two63))
        return 0;                              // NaN, infinity, or beyond 64 bits
    return LowBitsOfLargeInteger(t);
}

// t minus its truncation, in double arithmetic.
inline double FractionOf(double t)
{
    return t - static_cast<double>(TruncateToInt32(t));
}

}  // namespace transforms
