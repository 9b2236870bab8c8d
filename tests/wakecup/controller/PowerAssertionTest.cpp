// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "support/Fakes.h"
#include "wakecup/PowerAssertion.h"

namespace wakecup {
namespace {

using testing::FakePowerManagement;

// Drives PowerAssertion against a fake power manager that records creates and releases, so the
// tests check the calls that reach the platform as well as the return values. The cases walk
// through one life cycle: acquire, a repeated acquire, release, refusal, and loss reported by the
// platform. Each test builds its own fake and keeps a shared pointer to it, which lets it inspect
// the fake after the assertion is gone.
TEST(PowerAssertionTest, SecondAcquireReusesTheHeldAssertionAndIgnoresItsReason) {
    auto pm = std::make_shared<FakePowerManagement>();
    PowerAssertion assertion(pm);
    EXPECT_TRUE(assertion.acquire("first"));
    EXPECT_TRUE(assertion.acquire("second"));
    ASSERT_EQ(pm->creates.size(), 1u);
    EXPECT_EQ(pm->creates[0].type, "PreventUserIdleSystemSleep");
    EXPECT_EQ(pm->creates[0].level, 255u);
    EXPECT_EQ(pm->creates[0].name, "first");
}

TEST(PowerAssertionTest, ReleaseGivesBackExactlyOnce) {
    auto pm = std::make_shared<FakePowerManagement>();
    PowerAssertion assertion(pm);
    // Nothing is held yet, so no id, not even 0, may reach the platform.
    assertion.release();
    EXPECT_TRUE(pm->releases.empty());

    ASSERT_TRUE(assertion.acquire("r"));
    const auto id = assertion.assertionID();
    assertion.release();
    assertion.release();
    EXPECT_EQ(pm->releases, std::vector<platform::AssertionID>{id});

    EXPECT_TRUE(assertion.acquire("again"));  // a new one after release
    EXPECT_EQ(pm->creates.size(), 2u);
}

TEST(PowerAssertionTest, RefusalHoldsNothingAndTheNextAcquireTriesAgain) {
    auto pm = std::make_shared<FakePowerManagement>();
    pm->refuse = true;
    PowerAssertion assertion(pm);
    EXPECT_FALSE(assertion.acquire("r"));
    EXPECT_EQ(assertion.assertionID(), 0u);  // whatever the failed call wrote
    assertion.release();
    EXPECT_TRUE(pm->releases.empty());

    pm->refuse = false;
    EXPECT_TRUE(assertion.acquire("r"));
    // The fake records the refused attempt too: one refusal plus one success.
    EXPECT_EQ(pm->creates.size(), 2u);
}

TEST(PowerAssertionTest, OnlyTheLossOfTheHeldAssertionIsReportedAndItIsNotGivenBackAgain) {
    auto pm = std::make_shared<FakePowerManagement>();
    int reported = 0;
    {
        PowerAssertion assertion(pm);
        assertion.setOnLost([&] { ++reported; });
        ASSERT_TRUE(pm->onLost);
        ASSERT_TRUE(assertion.acquire("r"));
        const auto first = assertion.assertionID();
        assertion.release();
        ASSERT_TRUE(assertion.acquire("r"));
        const auto second = assertion.assertionID();

        // Something is held here, so the handler has to compare ids: a late report for the first
        // must not drop the second.
        pm->onLost(first);  // given back already
        pm->onLost(0);
        EXPECT_EQ(reported, 0);
        EXPECT_EQ(assertion.assertionID(), second);

        pm->onLost(second);
        EXPECT_EQ(reported, 1);
        EXPECT_EQ(assertion.assertionID(), 0u);
        // The loss cleared the id, so this release sends nothing and the list keeps just the
        // first.
        assertion.release();
        EXPECT_EQ(pm->releases, std::vector<platform::AssertionID>{first});
        pm->onLost(second);
        EXPECT_EQ(reported, 1);

        EXPECT_TRUE(assertion.acquire("r"));
        EXPECT_EQ(pm->creates.size(), 3u);
    }
    // Once the assertion object is gone the platform has nobody to call.
    EXPECT_FALSE(pm->onLost);
}

}  // namespace
}  // namespace wakecup
