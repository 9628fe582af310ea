// Integer conversions of the drum transforms. None ever executes an invalid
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

inline constexpr double Two31 = 2147483648.0;
inline constexpr double Two63 = 9223372036854775808.0;

// |t| < 2^31, the common case, where the truncation is one plain conversion.
inline bool InInt32Range(double t)
{
    return __builtin_expect(__builtin_isless(__builtin_fabs(t), Two31), 1);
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
// through an integer register; the result is the same.
inline double TruncatedInRange(double t)
{
    using Double2 = double __attribute__((vector_size(16)));
    const Double2 wide = {t, 0.0};  // the other lane converted too: zero, which is valid
    return __builtin_ia32_cvtdq2pd(__builtin_ia32_cvttpd2dq(wide))[0];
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
