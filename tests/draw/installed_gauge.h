// The shipped module installed through our host for a suite of compositor tests:
// the variables that the tests set, and a fixture holding the installed gauge and
// its bitmaps, with the chain evaluated for a state given as variable values.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>

#include "host/draw/bitmaps.h"
#include "host/draw/canvas.h"
#include "host/play/evaluate.h"
#include "host/play/hosted_gauge.h"
#include "support/gau_path.h"

namespace installed {

constexpr std::uint32_t Heading = 81, Course = 45, Deviation = 40, Glideslope = 41, Distance = 31, Nav = 43,
                        GsSignal = 44;
constexpr host::Rgba Magenta{255, 0, 255, 255};

using State = std::map<std::uint32_t, double>;

// Installed once for each suite and killed at its end.
class InstalledGauge : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hosted = std::make_unique<host::HostedGauge>(testing_support::gauPath());
        hosted->install();
        hosted->initialize();
        bitmaps = std::make_unique<host::BitmapSet>(hosted->module, host::bitmapsDrawnBy(hosted->records.chain));
    }
    static void TearDownTestSuite()
    {
        bitmaps.reset();
        if (hosted)
            hosted->kill();
        hosted.reset();
    }

    // Our default state plus the given values.
    static void setState(const State& state)
    {
        hosted->services.variables = host::Variables();
        for (const auto& [varId, value] : state)
            hosted->services.variables.set(varId, value);
    }
    static host::ChainValues evaluated(const State& state)
    {
        setState(state);
        return host::evaluateChain(*hosted);
    }

    static inline std::unique_ptr<host::HostedGauge> hosted;
    static inline std::unique_ptr<host::BitmapSet> bitmaps;
};

}  // namespace installed
