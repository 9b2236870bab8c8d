// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>

#include "support/ControllerHarness.h"
#include "wakecup/Selectors.h"

namespace wakecup {
namespace {

using Mode = SleepState::Mode;
using testing::ControllerHarness;

// Checks the deadline that a preset puts on keep-awake, using virtual clocks that move only when a
// test moves them. The usual path is to start the controller, click once to reach keep-awake, send
// a preset and advance to just before and then onto the deadline. A preset sets the deadline but
// not the mode, while a change of mode or the choice of "indefinitely" drops it. The later tests
// move the wall clock apart from the monotonic one and show that the wall clock decides. Counts of
// pending timers reveal any that were left behind.
TEST(TimedKeepAwakeTest, APresetEndsKeepAwakeAtItsDeadline) {
    ControllerHarness h;
    h.started();
    h.click();
    h.send(selectors::kKeepAwakeForPreset, 300.0);
    h.queue->advance(299.9);
    EXPECT_EQ(h.mode(), Mode::keepAwake);
    h.queue->advance(0.1);
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_FALSE(h.power->held);
    EXPECT_FALSE(h.controller->keepAwakeUntil().has_value());
    EXPECT_FALSE(h.controller->hasAutoOffTimer());
    EXPECT_EQ(h.button().toolTip, "Sleep allowed");
    EXPECT_TRUE(h.alerts->shown.empty());
    EXPECT_TRUE(h.notifications->requests.empty());
}

TEST(TimedKeepAwakeTest, TheToolTipFollowsTheMinuteWithOneTimerAndNoneWhenNothingCountsDown) {
    ControllerHarness h;
    h.started();
    h.click();
    // The baseline before any preset, so the counts below measure only what the countdown adds.
    const std::size_t idle = h.queue->pendingTimerCount();
    h.send(selectors::kKeepAwakeForPreset, 180.0);
    EXPECT_EQ(h.button().toolTip, "Keeping Mac awake for 3m");
    // The deadline and the minute.
    EXPECT_EQ(h.queue->pendingTimerCount(), idle + 2);
    // The text changes half a second before the full minute. After 0.4 seconds 179.6 are left,
    // which still rounds to 180 and "3m"; after 0.6 seconds 179.4 are left and the text is "2m".
    h.queue->advance(0.4);
    EXPECT_EQ(h.button().toolTip, "Keeping Mac awake for 3m");
    h.queue->advance(0.2);
    EXPECT_EQ(h.button().toolTip, "Keeping Mac awake for 2m");
    EXPECT_EQ(h.queue->pendingTimerCount(), idle + 2);
    // Now 60.4 seconds in, with 119.6 left, just short of the change at 119.5 that the next step
    // crosses.
    h.queue->advance(59.8);
    EXPECT_EQ(h.button().toolTip, "Keeping Mac awake for 2m");
    h.queue->advance(0.2);
    EXPECT_EQ(h.button().toolTip, "Keeping Mac awake for 1m");
    // "1m" to the end: only the deadline is left.
    EXPECT_EQ(h.queue->pendingTimerCount(), idle + 1);
    h.queue->advance(120);
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_EQ(h.queue->pendingTimerCount(), idle);

    // Indefinitely: nothing counts down, nothing is scheduled.
    h.click();
    h.send(selectors::kKeepAwakeForPreset, 600.0);
    h.send(selectors::kKeepAwakeIndefinitely, std::monostate{});
    EXPECT_EQ(h.queue->pendingTimerCount(), idle);
}

// The deadline counts from the moment of the latest choice. The second preset comes 10 seconds in,
// so keep-awake ends 310 seconds after the first one and not after 3600.
TEST(TimedKeepAwakeTest, ALaterPresetReplacesTheEarlierOne) {
    ControllerHarness h;
    h.started();
    h.click();
    h.send(selectors::kKeepAwakeForPreset, 3600.0);
    h.queue->advance(10);
    h.send(selectors::kKeepAwakeForPreset, 300.0);
    // The new deadline and the next change of the time left; the old deadline is gone.
    EXPECT_EQ(h.queue->pendingTimerCount(), 2u);
    h.queue->advance(299);
    EXPECT_EQ(h.mode(), Mode::keepAwake);
    h.queue->advance(1);
    EXPECT_EQ(h.mode(), Mode::off);
}

TEST(TimedKeepAwakeTest, IndefinitelyKeepsTheModeAndDropsTheDeadline) {
    ControllerHarness h;
    h.started();
    h.click();
    h.send(selectors::kKeepAwakeForPreset, 300.0);
    h.send(selectors::kKeepAwakeIndefinitely, {});
    EXPECT_FALSE(h.controller->keepAwakeUntil().has_value());
    EXPECT_EQ(h.queue->pendingTimerCount(), 0u);
    // Far beyond the dropped 300 seconds, so a forgotten timer would show up as a change of mode.
    h.queue->advance(1000);
    EXPECT_EQ(h.mode(), Mode::keepAwake);
    EXPECT_EQ(h.button().toolTip, "Keeping Mac awake");
}

TEST(TimedKeepAwakeTest, AChangedModeClearsTheDeadline) {
    ControllerHarness h;
    h.started();
    h.click();
    h.send(selectors::kKeepAwakeForPreset, 300.0);
    h.click();  // to the closed-lid mode
    EXPECT_EQ(h.mode(), Mode::keepAwakeClosedLid);
    EXPECT_FALSE(h.controller->keepAwakeUntil().has_value());
    EXPECT_FALSE(h.controller->hasAutoOffTimer());
}

// The clicks lead through keep-awake to closed lid, and the second completion answers the command
// sent on the way there. At the deadline the state shows lid-sleep prevention as off once
// "disable" has been sent, without the test completing that command.
TEST(TimedKeepAwakeTest, TheDeadlineInClosedLidModeAlsoRestoresLidSleep) {
    ControllerHarness h;
    h.started();
    // Has to be settled first, or the later completion would answer this command instead of the
    // one that enables closed-lid mode.
    h.lidSleep->complete(true);  // the launch restore
    h.click();
    h.click();
    h.lidSleep->complete(true);
    ASSERT_TRUE(h.state().lidSleepActive());
    h.send(selectors::kKeepAwakeForPreset, 60.0);
    h.queue->advance(60);
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_FALSE(h.state().lidSleepEnabled);
    EXPECT_EQ(h.lidSleep->commands.back(), "disable");
}

// A deadline five seconds in the past is not handled inside the call: a timer is still set, and
// advance(0) lets it run without any time passing.
TEST(TimedKeepAwakeTest, APassedDeadlineFiresAtOnce) {
    ControllerHarness h;
    h.started();
    h.click();
    h.send(selectors::kKeepAwakeForPreset, -5.0);
    EXPECT_TRUE(h.controller->hasAutoOffTimer());
    h.queue->advance(0);
    EXPECT_EQ(h.mode(), Mode::off);
}

// Only a double counts as a duration. The integer 300 and an empty object must leave no deadline
// and no timer, although the number itself would be a valid preset.
TEST(TimedKeepAwakeTest, PresetsOfTheWrongKindDoNothing) {
    ControllerHarness h;
    h.started();
    h.click();
    h.send(selectors::kKeepAwakeForPreset, std::int64_t{300});
    h.send(selectors::kKeepAwakeForPreset, {});
    EXPECT_FALSE(h.controller->keepAwakeUntil().has_value());
    EXPECT_EQ(h.queue->pendingTimerCount(), 0u);
}

// The deadline runs out while the mode is off, so it must clear itself without switching anything
// on or taking the power lock.
TEST(TimedKeepAwakeTest, APresetNeverChangesTheMode) {
    ControllerHarness h;
    h.started();
    h.send(selectors::kKeepAwakeForPreset, 300.0);  // while off: only the deadline is set
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_FALSE(h.power->held);
    h.queue->advance(300);
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_FALSE(h.controller->keepAwakeUntil().has_value());
}

}  // namespace
}  // namespace wakecup

namespace wakecup {
namespace {

// The log grows over the whole test, so callers take a count beforehand and compare the
// difference.
long lockReleases(const testing::ControllerHarness& h) {
    return std::count(h.log->begin(), h.log->end(), "power.release");
}

// A suspend: the wall clock moves on past the deadline while the monotonic clock stands still.
TEST(WallClockDeadlineTest, AWallClockJumpAcrossTheDeadlineEndsKeepAwakeAtOnce) {
    testing::ControllerHarness h;
    h.started();
    h.click();
    h.send(selectors::kKeepAwakeForPreset, 1800.0);
    const auto before = lockReleases(h);
    // No monotonic time passes here, so the 1800-second timer cannot have run; the jump itself
    // must bring about the check of the deadline.
    h.queue->jumpWallClock(platform::Seconds(3600));
    EXPECT_EQ(h.mode(), SleepState::Mode::off);
    EXPECT_FALSE(h.power->held);
    EXPECT_EQ(lockReleases(h) - before, 1);
    EXPECT_FALSE(h.controller->keepAwakeUntil().has_value());
    EXPECT_EQ(h.button().toolTip, "Sleep allowed");
}

// The clock set back: the monotonic interval has run, but the deadline on the wall clock has not
// come, so keep-awake lasts until it does.
TEST(WallClockDeadlineTest, AClockSetBackKeepsTheDeadlineOnTheWallClock) {
    testing::ControllerHarness h;
    h.started();
    h.click();
    h.send(selectors::kKeepAwakeForPreset, 1800.0);
    const auto deadline = h.controller->keepAwakeUntil();
    h.queue->jumpWallClock(platform::Seconds(-3600));
    // The clock went back 3600 seconds with 1800 to go, which leaves 5400 on the wall clock. The
    // timer's original interval ends here with 3600 still left, so the controller has to wait
    // again.
    h.queue->advance(1800);
    EXPECT_EQ(h.mode(), SleepState::Mode::keepAwake);
    EXPECT_EQ(h.controller->keepAwakeUntil(), deadline);
    // One second remains after this, and the final step reaches the deadline exactly.
    h.queue->advance(3599);
    EXPECT_EQ(h.mode(), SleepState::Mode::keepAwake);
    const auto before = lockReleases(h);
    h.queue->advance(1);
    EXPECT_EQ(h.mode(), SleepState::Mode::off);
    EXPECT_EQ(lockReleases(h) - before, 1);
}

class LongDurationTest : public ::testing::TestWithParam<double> {};

TEST_P(LongDurationTest, FiresAtItsDeadlineNotBefore) {
    const double days = GetParam();
    testing::ControllerHarness h;
    h.started();
    h.click();
    h.send(selectors::kKeepAwakeForPreset, days * 86400);
    // Stops one second short, so a timer that cannot span the whole duration and fires early is
    // caught here.
    h.queue->advance(days * 86400 - 1);
    EXPECT_EQ(h.mode(), SleepState::Mode::keepAwake);
    h.queue->advance(1);
    EXPECT_EQ(h.mode(), SleepState::Mode::off);
    EXPECT_FALSE(h.power->held);
}

INSTANTIATE_TEST_SUITE_P(Days, LongDurationTest, ::testing::Values(24.8, 30.0, 366.0));

}  // namespace
}  // namespace wakecup
