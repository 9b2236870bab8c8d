// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "support/ControllerHarness.h"
#include "wakecup/Selectors.h"

namespace wakecup {
namespace {

using Mode = SleepState::Mode;
using testing::ControllerHarness;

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

TEST(TimedKeepAwakeTest, ALaterPresetReplacesTheEarlierOne) {
    ControllerHarness h;
    h.started();
    h.click();
    h.send(selectors::kKeepAwakeForPreset, 3600.0);
    h.queue->advance(10);
    h.send(selectors::kKeepAwakeForPreset, 300.0);
    EXPECT_EQ(h.queue->pendingTimerCount(), 1u);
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
    h.controller->performAction(selectors::kKeepAwakeIndefinitely, nullptr);
    EXPECT_FALSE(h.controller->keepAwakeUntil().has_value());
    EXPECT_EQ(h.queue->pendingTimerCount(), 0u);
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

TEST(TimedKeepAwakeTest, TheDeadlineInClosedLidModeAlsoRestoresLidSleep) {
    ControllerHarness h;
    h.started();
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

TEST(TimedKeepAwakeTest, APassedDeadlineFiresAtOnce) {
    ControllerHarness h;
    h.started();
    h.click();
    h.send(selectors::kKeepAwakeForPreset, -5.0);
    EXPECT_TRUE(h.controller->hasAutoOffTimer());
    h.queue->advance(0);
    EXPECT_EQ(h.mode(), Mode::off);
}

TEST(TimedKeepAwakeTest, PresetsOfTheWrongKindDoNothing) {
    ControllerHarness h;
    h.started();
    h.click();
    h.controller->performAction(selectors::kKeepAwakeForPreset, nullptr);
    h.send(selectors::kKeepAwakeForPreset, std::int64_t{300});
    h.send(selectors::kKeepAwakeForPreset, {});
    EXPECT_FALSE(h.controller->keepAwakeUntil().has_value());
    EXPECT_EQ(h.queue->pendingTimerCount(), 0u);
}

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
