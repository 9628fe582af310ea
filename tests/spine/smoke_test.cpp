/*
 * Loads the module and checks its name and chain length, then installs it with recording on and
 * checks the calls it made into the host.
 */
#include <gtest/gtest.h>

#include "host/session.h"
#include "support/gau_path.h"

TEST(Smoke, LoadsAndInstalls)
{
    host::GaugeSession session(testing_support::gauPath());
    EXPECT_EQ(session.records.gaugeName, "Dizudoza VOR");
    EXPECT_EQ(session.records.chain.size(), 15u);
    session.services.recording = true;
    EXPECT_EQ(session.install(7), 1u);
    ASSERT_EQ(session.services.calls.size(), 4u);
    EXPECT_EQ(session.services.calls[2].arguments[2], session.services.hostRecordValue() + 4);
}
