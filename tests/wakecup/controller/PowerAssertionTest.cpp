// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "support/Fakes.h"
#include "wakecup/PowerAssertion.h"

namespace wakecup {
namespace {

using testing::FakeIdleSleepLock;

// The fake lock logs the reason of each request that reaches it, so a log holding just "first"
// shows that the second call was answered from the held state without asking the platform again.
TEST(PowerAssertionTest, SecondAcquireReusesTheHeldLockAndIgnoresItsReason) {
    auto lock = std::make_shared<FakeIdleSleepLock>();
    PowerAssertion assertion(lock);
    EXPECT_TRUE(assertion.acquire("first"));
    EXPECT_TRUE(assertion.acquire("second"));
    EXPECT_EQ(lock->acquires, std::vector<std::string>{"first"});
}

TEST(PowerAssertionTest, ReleaseGivesBackExactlyOnce) {
    auto lock = std::make_shared<FakeIdleSleepLock>();
    PowerAssertion assertion(lock);
    // Nothing has been acquired yet, so this release must stop inside the assertion and never
    // reach the lock.
    assertion.release();
    EXPECT_EQ(lock->releases, 0);

    ASSERT_TRUE(assertion.acquire("r"));
    assertion.release();
    assertion.release();
    EXPECT_EQ(lock->releases, 1);

    EXPECT_TRUE(assertion.acquire("again"));  // taken anew after release
    EXPECT_EQ(lock->acquires.size(), 2u);
}

TEST(PowerAssertionTest, RefusalHoldsNothingAndTheNextAcquireTriesAgain) {
    auto lock = std::make_shared<FakeIdleSleepLock>();
    lock->refuse = true;
    PowerAssertion assertion(lock);
    EXPECT_FALSE(assertion.acquire("r"));
    EXPECT_FALSE(assertion.isHeld());
    assertion.release();
    EXPECT_EQ(lock->releases, 0);

    lock->refuse = false;
    EXPECT_TRUE(assertion.acquire("r"));
    // The refused attempt is logged as well, so the count is two: one refusal and one grant. A
    // refusal must not be remembered as an answer for later calls.
    EXPECT_EQ(lock->acquires.size(), 2u);
}

TEST(PowerAssertionTest, OnlyTheLossOfAHeldLockIsReportedAndItIsNotGivenBackAgain) {
    auto lock = std::make_shared<FakeIdleSleepLock>();
    int reported = 0;
    {
        PowerAssertion assertion(lock);
        assertion.setOnLost([&] { ++reported; });
        ASSERT_TRUE(lock->onLost);
        lock->lose();  // nothing held yet
        EXPECT_EQ(reported, 0);

        ASSERT_TRUE(assertion.acquire("r"));
        lock->lose();
        EXPECT_EQ(reported, 1);
        EXPECT_FALSE(assertion.isHeld());
        // The platform has already taken the lock away, so giving it back here would release
        // something no longer owned; the count stays 0.
        assertion.release();
        EXPECT_EQ(lock->releases, 0);
        lock->lose();
        EXPECT_EQ(reported, 1);

        EXPECT_TRUE(assertion.acquire("r"));
        EXPECT_EQ(lock->acquires.size(), 2u);
    }
    // Once the assertion object is gone the platform has nobody to call.
    EXPECT_FALSE(lock->onLost);
}

}  // namespace
}  // namespace wakecup
