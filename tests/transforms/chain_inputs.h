// The shipped module's transforms, found where the host finds them: in the inputs
// of the chain's elements. Each transform is named by the element input that uses it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/play/hosted_gauge.h"
#include "support/gau_path.h"

namespace transforms_test {

// The position and the slot together find an input; the name only labels failure messages.
struct TransformSite {
    const char* name;
    int position;       // in the chain, from 1
    host::InputSlot input;
};

// Element 4's angle input uses the same routine. This site picks element 3's record, so a value
// set through it leaves element 4's record as it was.
inline constexpr TransformSite CourseRelativeAngle{"CourseRelativeAngle", 3, host::InputSlot::Angle};
inline constexpr TransformSite GlideslopeScale{"GlideslopeScale", 6, host::InputSlot::Y};
inline constexpr TransformSite BearingUnitsRoll{"BearingUnitsRoll", 7, host::InputSlot::Y};
inline constexpr TransformSite BearingTensDigit{"BearingTensDigit", 8, host::InputSlot::Y};
inline constexpr TransformSite BearingHundredsDigit{"BearingHundredsDigit", 9, host::InputSlot::Y};
inline constexpr TransformSite MilesUnitsRoll{"MilesUnitsRoll", 10, host::InputSlot::Y};
inline constexpr TransformSite MilesTensRoll{"MilesTensRoll", 11, host::InputSlot::Y};
inline constexpr TransformSite MilesHundredsRoll{"MilesHundredsRoll", 12, host::InputSlot::Y};
inline constexpr TransformSite MilesInRange{"MilesInRange", 13, host::InputSlot::Image};
inline constexpr TransformSite NavValid{"NavValid", 14, host::InputSlot::Image};
inline constexpr TransformSite PassThrough{"PassThrough", 15, host::InputSlot::Image};

// One site per distinct routine, in chain order. Tests that loop over the transforms reach a new
// one only once it is listed here.
inline constexpr TransformSite AllTransforms[] = {
    CourseRelativeAngle, GlideslopeScale, BearingUnitsRoll, BearingTensDigit,  BearingHundredsDigit, MilesUnitsRoll,
    MilesTensRoll,       MilesHundredsRoll, MilesInRange,   NavValid,          PassThrough,
};

inline const host::Input& inputAt(const host::HostedGauge& hosted, const TransformSite& site)
{
    // Positions count from 1 and the vector from 0, so PassThrough at 15 reads index 14. A
    // position outside the chain throws from at().
    const host::Element& element = hosted.records.chain.at(site.position - 1);
    for (const host::Input& input : element.inputs) {
        if (input.slot == site.input)
            return input;
    }
    // The function returns a reference, so a missing slot has nothing to give back. GoogleTest
    // reports the exception as a failure of the running test.
    throw std::runtime_error(std::string("no ") + host::inputName(site.input) + " input in element " + std::to_string(site.position));
}

// The module installed against our host, as before the first evaluation.
class Installed : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Recording must be on before the install, because the address of the heading record is
        // known only from the bind call made during it.
        hosted.services.recording = true;
        hosted.install(0);
        for (const host::ServiceCall& call : hosted.services.calls) {
            if (call.slot == gauge::BindVarSlot)
                headingVar = reinterpret_cast<gauge::ModuleVar*>(static_cast<std::uintptr_t>(call.arguments[0]));
        }
        // Tests that count calls start from an empty log, without the calls of the install.
        hosted.services.calls.clear();
        hosted.services.recording = false;
        // A fatal failure in SetUp keeps the test body from running, so the tests can dereference
        // headingVar unchecked.
        ASSERT_NE(headingVar, nullptr) << "InstallGauge bound no variable";
    }

    // Calls the transform with `value` in its input's own record, as the host does.
    double call(const TransformSite& site, double value)
    {
        // The value stays in the module's record after the call, so a later direct call sees it
        // unless it stores its own first.
        const host::Input& input = inputAt(hosted, site);
        input.var->value = value;
        return input.transform(input.var);
    }

    host::HostedGauge hosted{testing_support::gauPath()};
    // Not owned: this is the address the module passed when it bound the variable.
    gauge::ModuleVar* headingVar = nullptr;
};

inline std::uint64_t bitsOf(double value)
{
    // Copying the bytes avoids reading a double through an integer pointer, which the aliasing
    // rules forbid.
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Bit for bit, except that any NaN matches any NaN.
inline ::testing::AssertionResult sameDouble(double actual, double expected)
{
    // Comparing bits tells 0.0 from -0.0, which == would call equal. NaNs need their own test
    // because their sign and payload bits may differ.
    if ((std::isnan(actual) && std::isnan(expected)) || bitsOf(actual) == bitsOf(expected))
        return ::testing::AssertionSuccess();
    char text[128];
    std::snprintf(text, sizeof text, "got %.17g (0x%016llx), expected %.17g (0x%016llx)", actual,
                  static_cast<unsigned long long>(bitsOf(actual)), expected,
                  static_cast<unsigned long long>(bitsOf(expected)));
    return ::testing::AssertionFailure() << text;
}

}  // namespace transforms_test
