// The transforms' worked examples: inputs and results to the last bit.
#pragma once

#include <limits>
#include <vector>

#include "chain_inputs.h"

namespace transforms_test {

// Tables that pair inputs of the transforms with the exact doubles they must give, one row type
// for each shape of input. The rows are plain data; putSignal is the one helper, and it writes a
// NavCase row into a variable. The results carry enough digits that a reordered multiplication can
// break a row. NaN is among the expected results and does not equal itself, so comparing with ==
// is not enough.
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double Inf = std::numeric_limits<double>::infinity();

struct CourseCase {
    double heading, course, expected;
};

// A negative difference gains 360 once and one above 360 loses it once: 30 - 90 = -60 gives 300,
// but 800 gives 440, not 80. Exactly 360 stays. In the 1e-20 row the tiny negative difference
// vanishes in rounding when 360 is added.
inline const std::vector<CourseCase> CourseCases = {
    {90, 30, 60},
    {30, 90, 300},
    {0, 0, 0},
    {360, 0, 360},
    {0, 360, 0},
    {0, 1e-20, 360},
    {0.1, 359.9, 0.20000000000004547},
    {359.9, 0.1, 359.79999999999995},
    {400, 0, 40},
    {720, 0, 360},
    {800, 0, 440},
    {0, 400, -40},
    {NaN, 10, NaN},
    {10, NaN, NaN},
};

// One value through the six drum transforms, in the order of DrumSites.
struct DrumCase {
    double value;
    double expected[6];
};

// Entry i names the transform for expected[i], so reordering this list means reordering the
// columns of every DrumCases row.
inline constexpr TransformSite DrumSites[6] = {BearingUnitsRoll, BearingTensDigit, BearingHundredsDigit,
                                               MilesUnitsRoll,   MilesTensRoll,    MilesHundredsRoll};

// Carry, in the 9.5 row: the tens position 0.95 is 0.05 past the threshold 0.9, and 0.05 * 10 * 10
// gives about 5. Wrap, in the 2147483648500 row: the truncation of 2147483648.5 becomes
// -2147483648, leaving 4294967296.5 as the fraction; ten times that is 42949672965, whose low 32
// bits are 5, hence 50 for the hundreds digit.
inline const std::vector<DrumCase> DrumCases = {
    {0, {0, 0, 0, 0, 0, 0}},
    {0.5, {5, 0, 0, 5, 0, 0}},
    {5, {50, 0, 0, 50, 0, 0}},
    {9, {90.00000000000001, 0, 0, 90.00000000000001, 1.1102230246251565e-14, 0}},
    {9.5, {95, 0, 0, 95, 4.999999999999993, 0}},
    {12.3, {23, 10, 0, 23, 10, 0}},
    {19, {90, 10, 0, 90, 10, 0}},
    {19.95, {99.5, 10, 0, 99.5, 19.499999999999986, 0}},
    {99.5, {95.00000000000011, 90, 0, 95.00000000000011, 95.00000000000011, 5.0000000000001155}},
    {99.95, {99.5000000000001, 90, 0, 99.5000000000001, 99.5000000000001, 9.500000000000064}},
    {100, {0, 0, 10, 0, 0, 10}},
    {123.4, {33.999999999999986, 20, 10, 33.999999999999986, 20, 10}},
    {129.5, {94.99999999999993, 20, 10, 94.99999999999993, 24.99999999999993, 10}},
    {199.5, {95.00000000000011, 90, 10, 95.00000000000011, 95.00000000000011, 15.000000000000115}},
    {199.9, {99.0000000000002, 90, 10, 99.0000000000002, 99.0000000000002, 19.00000000000012}},
    {359.9, {99.0000000000002, 50, 30, 99.0000000000002, 59.0000000000002, 30}},
    {999.99, {99.90000000000023, 90, 90, 99.90000000000023, 99.90000000000023, 99.90000000000023}},
    {1234.5, {44.999999999999304, 30, 20, 44.999999999999304, 30, 20}},
    {-3.7, {-37.00000000000001, 0, 0, 0, 0, 0}},
    {-13.7, {-37.000000000000014, -10, 0, 0, -10, 0}},
    {NaN, {NaN, 0, 0, 0, 0, 0}},
    // Past the 32-bit range of v * 0.001 the truncations wrap; these follow the steps
    // one by one (64-bit truncation, low 32 bits), on both sides and beyond 2^63.
    {2147483648500, {42949672960000, 0, 50, 42949672960000, 42949672959910, 42949672959060}},
    {-2147483648000, {0, 0, 0, 0, 0, 0}},
    {-2147483648500, {0, 0, -50, 0, 0, -50}},
    {4294967296123, {42949672960030.01, 20, 10, 42949672960030.01, 42949672959960, 42949672959250.01}},
    {5e15, {4.999341932544e+16, 0, 0, 4.999341932544e+16, 4.999341932543991e+16, 4.999341932543901e+16}},
    {-5e15, {-4.999341932544e+16, 0, 0, 0, 0, 0}},
    {9.3e21, {9.3e+22, 0, 0, 9.3e+22, 9.3e+22, 9.3e+22}},
};

// Single-input transforms: one value, one result.
struct ValueCase {
    TransformSite site;
    double value, expected;
};

// MilesInRange accepts both ends, 0 and 199.9, and refuses the very next double. The
// GlideslopeScale rows lie on (value + 120) * 88 / 239 without clamping, so -200 goes below zero.
inline const std::vector<ValueCase> ValueCases = {
    // Past the 32-bit range of v * 0.001 the first truncation wraps.
    {BearingUnitsRoll, 2147483648000, 42949672960000},
    {BearingTensDigit, 2147483648000, 0},
    {BearingHundredsDigit, 2147483648000, 0},

    {MilesInRange, 0.0, 1},
    {MilesInRange, -0.001, 0},
    {MilesInRange, 199.9, 1},
    {MilesInRange, 199.90000000000003, 0},
    {MilesInRange, 200, 0},
    {MilesInRange, NaN, 0},
    {MilesInRange, Inf, 0},
    {MilesInRange, -Inf, 0},

    {PassThrough, 0, 0},
    {PassThrough, 1, 1},
    {PassThrough, -0.0, -0.0},
    {PassThrough, 1e300, 1e300},
    {PassThrough, NaN, NaN},

    {GlideslopeScale, -200, -29.456066945606693},
    {GlideslopeScale, -120, 0},
    {GlideslopeScale, -60, 22.09205020920502},
    {GlideslopeScale, 0, 44.18410041841004},
    {GlideslopeScale, 60, 66.27615062761505},
    {GlideslopeScale, 119, 87.99999999999999},
    {GlideslopeScale, 120, 88.36820083682008},
    {GlideslopeScale, 200, 117.82426778242677},
    {GlideslopeScale, NaN, NaN},
};

// NavValid reads a 32-bit integer from the first four bytes of value.
struct NavCase {
    std::int32_t signal;
    std::uint32_t upperBytes;  // the other four bytes of value
    double expected;
};

// Any nonzero integer gives 1, negative ones too. The last two rows keep it zero while the whole
// double is not: with upper bytes 0x3FF00000 it reads as 1.0, yet the result must be 0.
inline const std::vector<NavCase> NavCases = {
    {0, 0, 0}, {1, 0, 1}, {-1, 0, 1}, {INT32_MIN, 0, 1}, {0, 0xFFFFFFFF, 0}, {0, 0x3FF00000, 0},
};

// Copies raw bytes because assigning a number would convert it: 1.0 has zeros in its first four
// bytes on x86 and would read as signal 0. All eight bytes are written, so nothing is left from an
// earlier case.
inline void putSignal(gauge::ModuleVar& var, std::int32_t signal, std::uint32_t upperBytes)
{
    auto* bytes = reinterpret_cast<unsigned char*>(&var.value);
    std::memcpy(bytes, &signal, 4);
    std::memcpy(bytes + 4, &upperBytes, 4);
}

}  // namespace transforms_test
