// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

#include "support/ControllerHarness.h"
#include "wakecup/Selectors.h"

namespace wakecup {
namespace {

using Mode = SleepState::Mode;
using testing::ControllerHarness;

// The hold taken; none when it was refused.
std::optional<SleepToggleController::HoldId> taken(
    const std::variant<SleepToggleController::HoldId, ModeRefusal>& outcome) {
    // get_if returns null when the outcome holds a ModeRefusal, so a refusal becomes an empty
    // optional instead of an exception.
    const auto* hold = std::get_if<SleepToggleController::HoldId>(&outcome);
    return hold != nullptr ? std::optional(*hold) : std::nullopt;
}

// Counts over the harness's whole log, so a caller that wants the releases of one step takes the
// difference of two counts.
long releases(const ControllerHarness& h) {
    return std::count(h.log->begin(), h.log->end(), "power.release");
}

// Another client's request while a command runs under a hold.
struct HoldCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; they act only through
    // the harness they are given.
    void (*meanwhile)(ControllerHarness&);
    Mode afterHold;
    // Whether keepAwakeUntil() still has a value once the hold has ended.
    bool deadlineAfterHold;
};

class HoldWinsTest : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HoldWinsTest, StaysAwakeUntilTheHoldEndsThenTheLastRequestTakesEffect) {
    ControllerHarness h;
    auto& c = h.started();
    const auto hold = taken(c.beginHold());
    ASSERT_TRUE(hold.has_value());
    EXPECT_EQ(h.mode(), Mode::keepAwake);
    EXPECT_EQ(h.button().toolTip, "Keeping Mac awake while a command runs");

    GetParam().meanwhile(h);
    // 60 seconds is past the 2-second timer and well short of the 3600-second one, so the first
    // case expires under the hold and the second goes on with 3540 seconds left.
    h.queue->advance(60);
    EXPECT_EQ(h.mode(), Mode::keepAwake);
    EXPECT_TRUE(h.power->held);
    EXPECT_EQ(h.button().toolTip, "Keeping Mac awake while a command runs");

    // Taken just before the hold ends, so the difference below belongs to endHold() alone: one
    // release when the mode becomes off, none when it stays awake, which also rules out dropping
    // the lock and taking it again.
    const auto before = releases(h);
    EXPECT_TRUE(c.endHold(*hold));
    EXPECT_EQ(h.mode(), GetParam().afterHold);
    EXPECT_EQ(h.power->held, GetParam().afterHold != Mode::off);
    EXPECT_EQ(releases(h) - before, GetParam().afterHold == Mode::off ? 1 : 0);
    EXPECT_EQ(c.keepAwakeUntil().has_value(), GetParam().deadlineAfterHold);
    EXPECT_FALSE(c.isHeld());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HoldWinsTest,
    ::testing::Values(
        // A timed keep-awake that runs out during the hold: its outcome, off, comes after.
        HoldCase{"timerRunsOut",
                 [](ControllerHarness& h) {
                     // The timed request comes second and replaces the indefinite one, so its
                     // expiry decides and the mode ends as off.
                     h.controller->keepAwakeIndefinitely();
                     h.send(selectors::kKeepAwakeForPreset, 2.0);
                 },
                 Mode::off, false},
        // A timer still running when the hold ends keeps running.
        HoldCase{"timerStillRunning",
                 [](ControllerHarness& h) { h.send(selectors::kKeepAwakeForPreset, 3600.0); },
                 Mode::keepAwake, true},
        HoldCase{"off", [](ControllerHarness& h) { h.controller->setMode(Mode::off); }, Mode::off,
                 false},
        // A later request wins over an earlier one: the person's last choice comes back.
        HoldCase{"offThenOn",
                 [](ControllerHarness& h) {
                     h.controller->setMode(Mode::off);
                     h.controller->setMode(Mode::keepAwake);
                 },
                 Mode::keepAwake, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(HoldTest, TimedOnEndsWhenTheCommandEndsNotBefore) {
    ControllerHarness h;
    auto& c = h.started();
    const auto hold = taken(c.beginHold());
    h.send(selectors::kKeepAwakeForPreset, 2.0);
    // 1.5 seconds past the 2-second deadline: the timer has run out, yet the hold keeps the mode
    // and the lock.
    h.queue->advance(3.5);
    EXPECT_EQ(h.mode(), Mode::keepAwake);
    EXPECT_TRUE(h.power->held);
    // The deadline has passed: nothing shows it any more.
    EXPECT_FALSE(c.keepAwakeUntil().has_value());
    c.endHold(*hold);
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_FALSE(h.power->held);
    EXPECT_EQ(h.button().toolTip, "Sleep allowed");
}

TEST(HoldTest, NestedHoldsEndWithTheLastOneInAnyOrder) {
    ControllerHarness h;
    auto& c = h.started();
    const auto first = taken(c.beginHold());
    const auto second = taken(c.beginHold());
    ASSERT_TRUE(first && second);
    // The ids must differ, or ending one hold could not be told from ending the other.
    EXPECT_NE(*first, *second);
    // Recorded but not applied while a hold is left. Ending the first hold changes nothing
    // visible; ending the second brings this off into force.
    c.setMode(Mode::off);
    EXPECT_TRUE(c.endHold(*first));
    EXPECT_EQ(h.mode(), Mode::keepAwake);
    EXPECT_TRUE(c.isHeld());
    // An id is good for one end only. The repeat returns false and must not count against the
    // second hold, which is still open.
    EXPECT_FALSE(c.endHold(*first));  // already ended
    EXPECT_TRUE(c.endHold(*second));
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_FALSE(h.power->held);
}

TEST(HoldTest, WithNoRequestTheModeFromBeforeComesBack) {
    ControllerHarness h;
    auto& c = h.started();
    c.setMode(Mode::keepAwake);
    h.send(selectors::kKeepAwakeForPreset, 600.0);
    const auto deadline = c.keepAwakeUntil();
    const auto hold = taken(c.beginHold());
    // The hold neither pauses nor extends the timer: 60 seconds pass under it, the deadline reads
    // the same afterwards, and the 540 seconds advanced below add up to the 600 asked for, when
    // the mode turns off.
    h.queue->advance(60);
    c.endHold(*hold);
    EXPECT_EQ(h.mode(), Mode::keepAwake);
    EXPECT_EQ(c.keepAwakeUntil(), deadline);
    h.queue->advance(540);
    EXPECT_EQ(h.mode(), Mode::off);
}

TEST(HoldTest, ARefusedLockTakesNoHold) {
    ControllerHarness h;
    auto& c = h.started();
    h.power->refuse = true;
    const auto refused = c.beginHold();
    // Asserted, not just expected, because std::get on the next line throws if the outcome is a
    // hold id.
    ASSERT_TRUE(std::holds_alternative<ModeRefusal>(refused));
    EXPECT_EQ(std::get<ModeRefusal>(refused), ModeRefusal::assertionFailed);
    EXPECT_FALSE(c.isHeld());
    EXPECT_EQ(h.mode(), Mode::off);
}

TEST(HoldTest, ALostLockIsNotTakenBackWhenTheHoldEnds) {
    ControllerHarness h;
    auto& c = h.started();
    c.setMode(Mode::keepAwake);
    const auto hold = taken(c.beginHold());
    // The loss ends Keep Awake at once, even under a hold. Ending the hold must then not bring
    // back the keepAwake that was set before it.
    h.power->lose();
    EXPECT_EQ(h.mode(), Mode::off);
    c.endHold(*hold);
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_FALSE(h.power->held);
}

// What observers read: during an alert the mode from before, at every refresh the new one.
TEST(StateInForceTest, TheModeBeingDecidedIsNotInForceUntilDecided) {
    ControllerHarness h;
    auto& c = h.started();
    h.lidSleep->installed = false;  // the closed-lid warning comes up
    std::vector<Mode> refreshed;
    // Records the mode as an observer would read it from inside the refresh callback, so a refresh
    // sent before the new mode is in force would show up as a stale last entry.
    c.setOnRefresh([&] { refreshed.push_back(c.stateInForce().mode); });
    c.setMode(Mode::keepAwake);
    EXPECT_EQ(refreshed.back(), Mode::keepAwake);

    // Stays empty unless an alert is really shown, so the comparison below also fails if the
    // warning never came up.
    std::optional<Mode> duringAlert;
    h.alerts->whileShown = [&](const platform::Alert&) { duringAlert = c.stateInForce().mode; };
    c.setMode(Mode::keepAwakeClosedLid);
    EXPECT_EQ(duringAlert, Mode::keepAwake);
    // Compared with the harness's mode, not a fixed one, so the check holds whichever way the
    // alert was answered.
    EXPECT_EQ(c.stateInForce().mode, h.mode());
    EXPECT_EQ(refreshed.back(), h.mode());
}

}  // namespace
}  // namespace wakecup
