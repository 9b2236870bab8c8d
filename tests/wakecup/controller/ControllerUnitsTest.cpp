// SPDX-License-Identifier: MIT
// The controller's timer units on their own, over a virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "support/ManualMainQueue.h"
#include "wakecup/AutoOffTimer.h"
#include "wakecup/LongPressGesture.h"

namespace wakecup {
namespace {

using testing::ManualMainQueue;

// Tests the auto-off timer and the long-press gesture separately, without the rest of the
// controller. Both take a manual queue whose time moves only when a test calls advance, so a
// deadline can be approached from either side without real waiting. The timer's callback hands
// back an arming, which a test keeps and later offers to isCurrent to see whether a newer deadline
// or a cancel has overtaken it. The gesture reports a hold through its callback, and its release
// tells whether the press counted as a click.
struct AutoOffTimerTest : ::testing::Test {
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    AutoOffTimer timer{queue};
    std::vector<AutoOffTimer::Arming> fired;

    void arm(double secondsFromNow) {
        // The timer takes an absolute time, so a negative argument gives a deadline that has
        // already passed.
        timer.arm(queue->now() + platform::Seconds(secondsFromNow),
                  [this](AutoOffTimer::Arming arming) { fired.push_back(arming); });
    }
    // Needs at least one firing, since back() on an empty vector is undefined.
    AutoOffTimer::Arming lastArming() const { return fired.back(); }
};

TEST_F(AutoOffTimerTest, FiresOnceAtTheDeadlineAndAPassedDeadlineAtOnce) {
    const auto deadline = queue->now() + platform::Seconds(60);
    arm(60);
    EXPECT_EQ(timer.deadline(), deadline);
    queue->advance(59.9);
    EXPECT_TRUE(fired.empty());
    queue->advance(0.1);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_TRUE(timer.isCurrent(lastArming()));
    EXPECT_TRUE(timer.isArmed());  // until cancelled
    queue->advance(3600);
    EXPECT_EQ(fired.size(), 1u);

    arm(-5);
    // Advancing by zero runs what is already due without moving the clock, so the deadline five
    // seconds ago fires here and takes the count from 1 to 2.
    queue->advance(0);
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(AutoOffTimerTest, ANewDeadlineOrACancelOvertakesTheEarlierArming) {
    arm(60);
    queue->advance(60);  // fired; say its work waits behind an alert
    const auto held = lastArming();
    arm(600);
    EXPECT_FALSE(timer.isCurrent(held));
    // The first timer has already fired, so only the one for 600 seconds may be waiting.
    EXPECT_EQ(queue->pendingTimerCount(), 1u);
    queue->advance(600);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_TRUE(timer.isCurrent(lastArming()));

    timer.cancel();
    // A cancel also invalidates an arming that has already fired, so work still held back from it
    // can be recognised as stale.
    EXPECT_FALSE(timer.isCurrent(lastArming()));
    EXPECT_FALSE(timer.deadline().has_value());
    EXPECT_FALSE(timer.isArmed());

    arm(60);
    timer.cancel();
    // The timer is taken off the queue, not merely ignored when it comes due.
    EXPECT_EQ(queue->pendingTimerCount(), 0u);
    queue->advance(3600);
    EXPECT_EQ(fired.size(), 2u);
}

struct LongPressGestureTest : ::testing::Test {
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    // Declared after the queue because members are initialised in that order and the gesture is
    // built from it.
    LongPressGesture gesture{queue};
    int holds = 0;

    void press() {
        gesture.press([this] {
            ++holds;
            // Tells the gesture that the hold was used for a menu, which is why the release that
            // follows is not a click.
            gesture.openedMenu();
        });
    }
};

TEST_F(LongPressGestureTest, AQuickReleaseIsAClickAndAHoldIsNot) {
    press();
    queue->advance(kLongPressDelay - 0.01);
    EXPECT_TRUE(gesture.release());
    queue->advance(1);
    EXPECT_EQ(holds, 0);  // the release disarmed the hold

    press();
    queue->advance(kLongPressDelay);
    EXPECT_EQ(holds, 1);
    EXPECT_FALSE(gesture.release());  // ends the hold that opened the menu
    press();
    EXPECT_TRUE(gesture.release());  // the next press starts afresh
}

TEST_F(LongPressGestureTest, APressForgetsAnEarlierHoldAndCancelStopsAPendingOne) {
    press();
    queue->advance(kLongPressDelay);  // the release never arrived
    press();
    // The hold left over from the first press would make this return false if press did not clear
    // it.
    EXPECT_TRUE(gesture.release());

    press();
    gesture.cancel();
    queue->advance(1);
    // Still 1 from the first press: the second was released in time and the third was cancelled.
    EXPECT_EQ(holds, 1);
    EXPECT_TRUE(gesture.release());
}

}  // namespace
}  // namespace wakecup
