// SPDX-License-Identifier: MIT
// The controller's closed-lid flow on the virtual clock: lid-sleep commands and their
// completions, display sleep while the lid is closed, and the thermal cut-off.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ControllerHarness.h"
#include "wakecup/Selectors.h"

namespace wakecup {
namespace {

using Mode = SleepState::Mode;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The first two strings are compared with the button's tooltip and the last two with alert titles.
// They match the macOS wording, which is the default of LidFlow's constructor; a test that passes
// another Wording has to keep these texts or compare with its own.
constexpr const char* kPrevented = "Keeping Mac awake (lid-close sleep prevented)";
constexpr const char* kEnabling = "Enabling lid-close sleep prevention";
constexpr const char* kEnableError = "Could not prevent lid-close sleep";
constexpr const char* kDisableError = "Could not restore lid-close sleep";

// A started controller whose launch restore has completed.
struct LidFlow {
    // Starting the controller issues a lid restore of its own, recorded as "disable". It is
    // completed here so that the first prevent does not have to wait behind it, and the record is
    // then cleared so that a test's expected commands begin with its own first click.
    explicit LidFlow(const Wording& wording = Wording::macOS()) {
        h.wording = wording;
        h.started();
        h.lidSleep->complete(true);  // the launch restore
        h.lidSleep->commands.clear();
    }

    // off -> keepAwake -> keepAwakeClosedLid; the prevent command is left pending.
    void enterClosedLid() {
        // The two clicks rely on both modes being in the cycle and on the helper and its rule
        // being there. A failed ASSERT in this void helper returns from the helper alone; the
        // calling test carries on.
        h.click();
        h.click();
        ASSERT_EQ(h.mode(), Mode::keepAwakeClosedLid);
        ASSERT_TRUE(h.controller->lidSleepCommandInFlight());
    }
    // Answers the prevent command that enterClosedLid() left pending. lidSleepActive() turns true
    // with that success, not with the choice of the mode.
    void enterPrevented() {
        enterClosedLid();
        h.lidSleep->complete(true);
        ASSERT_TRUE(h.state().lidSleepActive());
    }
    // Leaves the closed-lid mode and comes back while the restore command is still pending.
    void leaveAndReenter() {
        // Call this with prevention in force, as after enterPrevented(): the first click then
        // issues the restore at once. The two later clicks change the mode but issue nothing while
        // that restore is unanswered, so the test decides its outcome through complete().
        h.click();  // off: the restore is issued
        h.click();  // keepAwake
        h.click();  // keepAwakeClosedLid again
        ASSERT_EQ(h.mode(), Mode::keepAwakeClosedLid);
    }
    // Stands for a monitor being plugged in or out. The controller reacts in two ways: it looks
    // again at whether the displays should sleep, and, while lid-close sleep is prevented, it
    // starts a check of the lid, which stays unanswered unless the test completes it.
    void postScreenChange() { h.center->post(platform::notification::screenParametersDidChange); }
    const std::string& toolTip() { return h.button().toolTip; }

    testing::ControllerHarness h;
};

// The delay lies between 1.49 s and 1.51 s after the closure: the steps 1.0 + 0.49 stay just under
// it and another 0.02 passes it. Had the screen change at 1.0 s restarted the timer, the displays
// would have slept about 2.5 s after the closure and the count at 1.51 s would still be 0.
TEST(LidFlowTest, ClosingTheLidSleepsTheDisplaysAfterTheDelayAndOpeningWakesThem) {
    LidFlow f;
    auto& h = f.h;
    f.enterPrevented();
    h.clamshell->setLid(true);
    h.queue->advance(1.0);
    f.postScreenChange();    // an armed timer is not restarted
    h.queue->advance(0.49);  // 1.49 s after the closure
    EXPECT_EQ(h.displays->sleeps, 0);
    h.queue->advance(0.02);
    EXPECT_EQ(h.displays->sleeps, 1);
    EXPECT_TRUE(h.controller->didSleepDisplaysForLid());
    EXPECT_FALSE(h.controller->hasDisplaySleepTimer());

    // Opening the lid wakes the displays because the controller had put them to sleep; the flag
    // that remembers this is cleared along with it.
    h.clamshell->setLid(false);
    EXPECT_EQ(h.displays->wakes, 1);
    EXPECT_FALSE(h.controller->didSleepDisplaysForLid());

    // A brief opening between two closures starts the delay afresh.
    h.clamshell->setLid(true);
    // The lid is opened and closed again at 1.0 s. A timer left over from the first closure would
    // fire 0.5 s later, within the 1.49 s step, and raise the count to 2 too early. The counts are
    // totals for the whole test, hence 1 and then 2.
    h.queue->advance(1.0);
    h.clamshell->setLid(false);
    h.clamshell->setLid(true);
    h.queue->advance(1.49);
    EXPECT_EQ(h.displays->sleeps, 1);
    h.queue->advance(0.02);
    EXPECT_EQ(h.displays->sleeps, 2);
    h.clamshell->setLid(false);
    EXPECT_EQ(h.displays->wakes, 2);
}

// Each change comes 1.0 s into the 1.5 s delay, and the 10 s that follow would let any timer still
// armed run out.
TEST(LidFlowTest, AChangeBeforeTheTimerFiresSleepsNothing) {
    struct Case {
        const char* name;
        std::function<void(LidFlow&)> change;
    };
    // The third change sets the display's flag without posting a screen change, so the controller
    // hears nothing of it. The case holds only if the external display is looked for again at the
    // moment the timer fires.
    const Case cases[] = {
        {"lid reopened", [](LidFlow& t) { t.h.clamshell->setLid(false); }},
        {"mode turned off", [](LidFlow& t) { t.h.click(); }},
        {"external display connected", [](LidFlow& t) { t.h.displays->external = true; }},
    };
    for (const auto& c : cases) {
        LidFlow t;
        t.enterPrevented();
        t.h.clamshell->setLid(true);
        t.h.queue->advance(1.0);
        c.change(t);
        t.h.queue->advance(10);
        EXPECT_EQ(t.h.displays->sleeps, 0) << c.name;
        EXPECT_FALSE(t.h.controller->didSleepDisplaysForLid()) << c.name;
        // Opening the lid must not wake displays that the controller did not put to sleep; in the
        // first case the lid is already open by now.
        t.h.clamshell->setLid(false);
        EXPECT_EQ(t.h.displays->wakes, 0) << c.name;
    }
}

// With another display attached, a closed lid arms nothing that could fire within the 10 s. Once
// that display is gone, the full delay runs from the screen change and not from the closure, which
// by then is 10 s old.
TEST(LidFlowTest, WithAnExternalDisplayTheInternalOneSleepsOnlyOnceItIsGone) {
    LidFlow f;
    auto& h = f.h;
    f.enterPrevented();
    h.displays->external = true;
    h.clamshell->setLid(true);
    h.queue->advance(10);
    EXPECT_EQ(h.displays->sleeps, 0);

    // Changing the flag alone would go unnoticed here, as no timer is running; the notification
    // makes the controller look again and arm one.
    h.displays->external = false;
    f.postScreenChange();
    h.queue->advance(1.49);
    EXPECT_EQ(h.displays->sleeps, 0);
    h.queue->advance(0.02);
    EXPECT_EQ(h.displays->sleeps, 1);
}

// While the prevent is unanswered the Mac may still go to sleep by itself on the closed lid, so no
// display timer is armed. The success arms it for a lid that is already closed, with the full
// delay: 10 s of closure before it do not count.
TEST(LidFlowTest, ALidClosedWhilePreventionIsPendingSleepsOnlyAfterItSucceeds) {
    LidFlow f;
    auto& h = f.h;
    f.enterClosedLid();
    EXPECT_EQ(f.toolTip(), kEnabling);
    h.clamshell->setLid(true);
    h.queue->advance(10);
    EXPECT_EQ(h.displays->sleeps, 0);
    EXPECT_FALSE(h.controller->hasDisplaySleepTimer());

    h.lidSleep->complete(true);
    EXPECT_EQ(f.toolTip(), kPrevented);
    EXPECT_FALSE(h.controller->lidSleepCommandInFlight());
    h.queue->advance(1.49);
    EXPECT_EQ(h.displays->sleeps, 0);
    h.queue->advance(0.02);
    EXPECT_EQ(h.displays->sleeps, 1);
}

// Commands do not overlap. Switching off while the prevent is pending issues nothing yet, and the
// prevent's outcome decides: a success has to be undone with a "disable", a failure changed
// nothing and needs no restore.
TEST(LidFlowTest, LeavingTheModeWhilePreventionIsPendingRestoresOnlyAfterASuccess) {
    for (const bool preventSucceeds : {true, false}) {
        LidFlow t;
        t.enterClosedLid();
        t.h.click();  // off
        EXPECT_THAT(t.h.lidSleep->commands, ElementsAre("enable")) << preventSucceeds;

        t.h.lidSleep->complete(preventSucceeds);

        EXPECT_EQ(t.h.mode(), Mode::off);
        EXPECT_FALSE(t.h.state().lidSleepEnabled);
        // Even the failed prevent raises no alert, since the mode it was meant for has already
        // been left.
        EXPECT_THAT(t.h.alerts->titles(), IsEmpty()) << preventSucceeds;
        if (preventSucceeds) {
            EXPECT_THAT(t.h.lidSleep->commands, ElementsAre("enable", "disable"));
            EXPECT_TRUE(t.h.controller->lidSleepCommandInFlight());
            // This answers the restore that the prevent's completion issued; without it a command
            // would still be in flight at the checks below.
            t.h.lidSleep->complete(true);
            EXPECT_FALSE(t.h.lidSleep->isEnabled());
        } else {
            EXPECT_THAT(t.h.lidSleep->commands, ElementsAre("enable"));
        }
        EXPECT_FALSE(t.h.controller->lidSleepCommandInFlight());
        EXPECT_EQ(t.toolTip(), "Sleep allowed");
    }
}

// A failed prevent costs the closed-lid part alone: the power assertion and the deadline survive,
// and the person gets one alert.
TEST(LidFlowTest, AFailedPreventFallsBackToKeepAwakeAndKeepsTheDeadline) {
    LidFlow f;
    auto& h = f.h;
    f.enterClosedLid();
    // The preset is sent while the prevent is still pending, so the failure arrives with a
    // deadline already set. The clock stands still until the last step, which is why the tooltip
    // reads 10m, for 600 s, and advancing by 600 lands exactly on the deadline.
    h.send(selectors::kKeepAwakeForPreset, 600.0);
    const auto deadline = h.controller->keepAwakeUntil();
    ASSERT_TRUE(deadline.has_value());

    h.lidSleep->complete(false);

    EXPECT_EQ(h.mode(), Mode::keepAwake);
    EXPECT_FALSE(h.state().lidSleepEnabled);
    EXPECT_THAT(h.alerts->titles(), ElementsAre(kEnableError));
    EXPECT_TRUE(h.power->held);
    EXPECT_EQ(h.controller->keepAwakeUntil(), deadline);
    EXPECT_EQ(f.toolTip(), "Keeping Mac awake for 10m");
    EXPECT_THAT(h.lidSleep->commands, ElementsAre("enable"));  // no retry on its own
    h.queue->advance(600);
    EXPECT_EQ(h.mode(), Mode::off);
}

// Choosing the mode again during a restore queues no prevent. What happens next depends on the
// restore: after a success prevention is gone and a new "enable" is issued, after a failure it is
// still in force and is simply kept. Both ways end in the same active state.
TEST(LidFlowTest, ReenteringWhileTheRestoreIsPendingWaitsForItsOutcome) {
    for (const bool restoreSucceeds : {true, false}) {
        LidFlow t;
        t.enterPrevented();
        t.leaveAndReenter();
        EXPECT_THAT(t.h.lidSleep->commands, ElementsAre("enable", "disable")) << restoreSucceeds;

        t.h.lidSleep->complete(restoreSucceeds);

        EXPECT_EQ(t.h.mode(), Mode::keepAwakeClosedLid) << restoreSucceeds;
        if (restoreSucceeds) {
            // Lid-close sleep is back on until the new prevent command succeeds.
            EXPECT_THAT(t.h.lidSleep->commands, ElementsAre("enable", "disable", "enable"));
            EXPECT_THAT(t.h.alerts->titles(), IsEmpty());
            EXPECT_FALSE(t.h.state().lidSleepActive());
            EXPECT_EQ(t.toolTip(), kEnabling);
            // Answers the second prevent; until then the tooltip says that prevention is being
            // enabled, not that it is in force.
            t.h.lidSleep->complete(true);
        } else {
            // The service still has lid-close sleep disabled: nothing more to issue.
            EXPECT_THAT(t.h.lidSleep->commands, ElementsAre("enable", "disable"));
            // The failed restore is reported although the person is back in the mode and its
            // outcome now suits them.
            EXPECT_THAT(t.h.alerts->titles(), ElementsAre(kDisableError));
        }
        EXPECT_TRUE(t.h.state().lidSleepActive()) << restoreSucceeds;
        EXPECT_FALSE(t.h.controller->lidSleepCommandInFlight()) << restoreSucceeds;
        EXPECT_EQ(t.toolTip(), kPrevented) << restoreSucceeds;
    }
}

// The second prevent fails while it is being issued, inside the restore's completion, so one call
// of complete() runs through both outcomes. The controller has to cope with that nesting and end
// with no command in flight.
TEST(LidFlowTest, APreventWithoutTheRuleFailsAtOnceAndFallsBackToKeepAwake) {
    LidFlow f;
    auto& h = f.h;
    f.enterPrevented();
    f.leaveAndReenter();
    h.lidSleep->installed = false;  // removed from outside after the mode was chosen

    h.lidSleep->complete(true);  // the restore; its completion issues the prevent

    // The refused prevent is still recorded as the third command, but nothing of it is left
    // pending for a test to answer.
    EXPECT_THAT(h.lidSleep->commands, ElementsAre("enable", "disable", "enable"));
    EXPECT_TRUE(h.lidSleep->pending.empty());
    EXPECT_EQ(h.mode(), Mode::keepAwake);
    EXPECT_FALSE(h.state().lidSleepEnabled);
    EXPECT_FALSE(h.controller->lidSleepCommandInFlight());
    EXPECT_THAT(h.alerts->titles(), ElementsAre(kEnableError));
    EXPECT_EQ(f.toolTip(), "Keeping Mac awake");
}

// After a failed restore the mode stays off and no retry follows at once. The controller remembers
// that prevention is still in force, so the next mode change issues "disable" again, even though
// keepAwake itself asks nothing of the lid.
TEST(LidFlowTest, AFailedRestoreIsReportedAndIssuedAgainAtTheNextModeChange) {
    LidFlow f;
    auto& h = f.h;
    f.enterPrevented();
    h.click();  // off
    h.lidSleep->complete(false);
    EXPECT_THAT(h.alerts->titles(), ElementsAre(kDisableError));
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_FALSE(h.state().lidSleepEnabled);
    EXPECT_FALSE(h.controller->lidSleepCommandInFlight());

    h.click();  // keepAwake
    EXPECT_THAT(h.lidSleep->commands, ElementsAre("enable", "disable", "disable"));
    h.lidSleep->complete(true);
    EXPECT_FALSE(h.lidSleep->isEnabled());
    // The list still holds one title: the retry that succeeded adds no alert.
    EXPECT_THAT(h.alerts->titles(), ElementsAre(kDisableError));
}

// Losing the power assertion switches the mode off without a click. The restore has to follow on
// this path too, or the Mac would stay awake with its lid closed while the tooltip says sleep is
// allowed.
TEST(LidFlowTest, AnAssertionLostWithTheLidPreventedRestoresLidSleep) {
    LidFlow f;
    auto& h = f.h;
    f.enterPrevented();
    h.power->lose();
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_THAT(h.alerts->titles(), ElementsAre("Could not keep this Mac awake"));
    EXPECT_THAT(h.lidSleep->commands, ElementsAre("enable", "disable"));
    h.lidSleep->complete(true);
    EXPECT_FALSE(h.lidSleep->isEnabled());
    EXPECT_EQ(f.toolTip(), "Sleep allowed");
}

// Switching off with the lid closed must not light displays that nobody can see. The controller
// keeps its note that it put them to sleep, across the mode change and the completed restore, and
// acts on it when the lid opens.
TEST(LidFlowTest, LeavingTheModeLeavesSleptDisplaysForTheNextLidOpening) {
    LidFlow f;
    auto& h = f.h;
    f.enterPrevented();
    h.clamshell->setLid(true);
    // The timer fires when the clock reaches 1.5 s exactly, so this one step is enough.
    h.queue->advance(1.5);
    ASSERT_EQ(h.displays->sleeps, 1);

    h.click();  // off
    h.lidSleep->complete(true);
    EXPECT_EQ(h.displays->wakes, 0);

    h.clamshell->setLid(false);
    EXPECT_EQ(h.displays->wakes, 1);
}

// Only while lid-close sleep is prevented is anything asked, and never while a command runs.
TEST(LidFlowTest, WhilePreventedTheLidIsCheckedOnATimerAndOnScreenChangesOnly) {
    // The first part goes through the three situations in which no check may be made: mode off,
    // plain keepAwake, and the closed-lid mode with its prevent still pending. Each gets three
    // full intervals, and the last two a screen change as well.
    LidFlow f;
    auto& h = f.h;
    const double interval = SleepToggleController::kLidCheckInterval;
    h.queue->advance(interval * 3);
    h.click();  // keepAwake
    h.queue->advance(interval * 3);
    f.postScreenChange();
    h.click();  // keepAwakeClosedLid: the prevent is pending
    h.queue->advance(interval * 3);
    f.postScreenChange();
    EXPECT_THAT(h.lidSleep->checks, IsEmpty());

    // The success starts the check timer. Stopping 0.1 s short of the interval shows nothing
    // early, and 0.2 s more passes it by 0.1 s.
    h.lidSleep->complete(true);
    h.queue->advance(interval - 0.1);
    EXPECT_THAT(h.lidSleep->checks, IsEmpty());
    h.queue->advance(0.2);
    ASSERT_EQ(h.lidSleep->checks.size(), 1u);
    // Neither three more intervals nor a screen change adds a second check while the first is
    // unanswered.
    h.queue->advance(interval * 3);
    f.postScreenChange();
    EXPECT_EQ(h.lidSleep->checks.size(), 1u);  // one at a time
    // An answer takes the check out of the list, so checks holds the unanswered ones; that is why
    // the size is 1 again, not 2, after the next request.
    h.lidSleep->completeCheck(true);
    EXPECT_TRUE(h.state().lidSleepActive());
    EXPECT_EQ(f.toolTip(), kPrevented);

    f.postScreenChange();  // a monitor change asks at once
    ASSERT_EQ(h.lidSleep->checks.size(), 1u);
    h.lidSleep->completeCheck(true);
    // The request and its answer happen at the same virtual time, so the new interval counts from
    // here. A timer that had not been restarted by the screen change would fire within this step.
    h.queue->advance(interval - 0.1);
    EXPECT_THAT(h.lidSleep->checks, IsEmpty());  // and the timer starts afresh
    h.queue->advance(0.2);
    ASSERT_EQ(h.lidSleep->checks.size(), 1u);
    h.lidSleep->completeCheck(true);

    // Leaving the mode stops the timer, and a later screen change asks nothing either, even with
    // the restore long completed.
    h.click();  // off
    h.lidSleep->complete(true);
    EXPECT_FALSE(h.controller->hasLidCheckTimer());
    h.queue->advance(interval * 3);
    f.postScreenChange();
    EXPECT_THAT(h.lidSleep->checks, IsEmpty());
}

// A lid setting the person changed, or a program that took the lid, ends the prevention: the
// cup and the tooltip stop showing it, the computer stays awake, and the person is told once.
TEST(LidFlowTest, APreventionThatNoLongerHoldsFallsBackToKeepAwakeWithANotification) {
    // The decider is the name that the check reports. It replaces %1 in the body text; when it is
    // empty, the separate settings text is used instead, so no sentence appears with a gap where
    // the name belongs.
    struct Case {
        const char* name;
        std::string decider;
        const char* body;
    };
    const Case cases[] = {
        {"a desktop decides", "MATE's power manager", "Handled by MATE's power manager."},
        {"logind's settings changed", "", "The lid settings changed."},
    };
    for (const auto& c : cases) {
        Wording wording = Wording::macOS();
        wording.lidSleepLostTitle = "Closed-lid Keep Awake ended";
        wording.lidSleepLostText = "Handled by %1.";
        wording.lidSleepLostSettingsText = "The lid settings changed.";
        LidFlow f(wording);
        auto& h = f.h;
        f.enterPrevented();
        // The preset gives the fallback a deadline to preserve. The lid is then closed so that the
        // display timer is armed, and the screen change makes the controller ask at once instead
        // of after an interval.
        h.send(selectors::kKeepAwakeForPreset, 600.0);
        const auto deadline = h.controller->keepAwakeUntil();
        h.clamshell->setLid(true);
        f.postScreenChange();
        ASSERT_EQ(h.lidSleep->checks.size(), 1u) << c.name;

        h.lidSleep->completeCheck(false, c.decider);

        EXPECT_EQ(h.mode(), Mode::keepAwake) << c.name;
        EXPECT_FALSE(h.state().lidSleepActive()) << c.name;
        EXPECT_FALSE(h.controller->iconModel()->isLidSleepActive()) << c.name;
        EXPECT_EQ(f.toolTip(), "Keeping Mac awake for 10m") << c.name;
        EXPECT_TRUE(h.power->held) << c.name;
        EXPECT_EQ(h.controller->keepAwakeUntil(), deadline) << c.name;
        // A restore is issued although prevention has already stopped working, because the service
        // still counts it as enabled until it is told otherwise.
        EXPECT_THAT(h.lidSleep->commands, ElementsAre("enable", "disable")) << c.name;
        EXPECT_THAT(h.alerts->titles(), IsEmpty()) << c.name;
        ASSERT_EQ(h.notifications->requests.size(), 1u) << c.name;
        EXPECT_EQ(h.notifications->requests[0].title, "Closed-lid Keep Awake ended");
        EXPECT_EQ(h.notifications->requests[0].body, c.body);
        // Enough time for the timer armed by the closure to fire, had the fallback not cancelled
        // its effect.
        h.queue->advance(1.5);
        EXPECT_EQ(h.displays->sleeps, 0) << c.name;  // the lid no longer keeps it awake

        h.lidSleep->complete(true);  // the restore
        // With the restore completed, three more intervals bring neither a new check nor a second
        // notification.
        h.queue->advance(SleepToggleController::kLidCheckInterval * 3);
        EXPECT_THAT(h.lidSleep->checks, IsEmpty()) << c.name;
        EXPECT_EQ(h.notifications->requests.size(), 1u) << c.name;
    }
}

// The cut-off ends a mode completely: it releases the assertion, drops the deadline and restores
// lid sleep. With the mode already off it must stay silent, as there is nothing to end and nothing
// to tell.
TEST(LidFlowTest, OverheatEndsAnyKeepAwakeModeWithANotification) {
    struct Case {
        // The number of clicks selects the mode: 0 is off, 1 keepAwake, 2 keepAwakeClosedLid. The
        // prevented field marks the case that has a prevent command to complete first; left
        // pending, it would hold back the "disable" that the case expects.
        const char* name;
        int clicks;
        bool prevented;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"off", 0, false, {}},
        {"keepAwake", 1, false, {}},
        {"keepAwakeClosedLid", 2, true, {"enable", "disable"}},
    };
    for (const auto& c : cases) {
        LidFlow t;
        for (int i = 0; i < c.clicks; ++i) {
            t.h.click();
        }
        if (c.prevented) {
            t.h.lidSleep->complete(true);
        }
        if (c.clicks > 0) {
            // Sets a deadline where a mode is on, so that the check for no deadline below proves
            // it was cleared.
            t.h.send(selectors::kKeepAwakeForPreset, 600.0);
        }

        t.h.thermal->overheating = true;
        t.h.thermal->reportOverheat();

        EXPECT_EQ(t.h.mode(), Mode::off) << c.name;
        EXPECT_FALSE(t.h.power->held) << c.name;
        EXPECT_FALSE(t.h.controller->keepAwakeUntil().has_value()) << c.name;
        EXPECT_FALSE(t.h.state().lidSleepEnabled) << c.name;
        // The restore has been issued but not answered; mode and state already read off without
        // waiting for it.
        EXPECT_EQ(t.h.lidSleep->commands, c.commands) << c.name;
        EXPECT_THAT(t.h.alerts->titles(), IsEmpty()) << c.name;
        if (c.clicks == 0) {
            EXPECT_THAT(t.h.notifications->requests, IsEmpty());
            EXPECT_TRUE(t.h.power->reasons.empty());  // not even touched
        } else {
            ASSERT_EQ(t.h.notifications->requests.size(), 1u) << c.name;
            EXPECT_EQ(t.h.notifications->requests[0].title, "wakecup turned off");
            EXPECT_EQ(
                t.h.notifications->requests[0].body,
                "Your Mac was getting hot. Keep Awake was disabled for safety. You can re-enable "
                "it when ready.");
            // The cut-off switches the mode off but leaves both modes in the click cycle, so that
            // the person can turn them on again as the text promises.
            EXPECT_TRUE(t.h.state().keepAwakeAvailable) << c.name;
            EXPECT_TRUE(t.h.state().keepAwakeClosedLidAvailable) << c.name;
        }
    }
}

// Uses the bare harness, since LidFlow's constructor would already have started the controller
// before the flag could be set. The log also pins the start order: the launch restore is issued
// first, then the thermal monitor starts, then the lid watch.
TEST(LidFlowStartTest, AnOverheatReportedAtStartWhileOffDoesNothing) {
    testing::ControllerHarness h;
    h.thermal->overheating = true;
    h.started();
    ASSERT_THAT(*h.log, ElementsAre("lid.disable", "thermal.start", "clamshell.start"));
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_THAT(h.notifications->requests, IsEmpty());
    EXPECT_THAT(h.alerts->titles(), IsEmpty());
    EXPECT_THAT(h.lidSleep->commands, ElementsAre("disable"));  // only the launch restore
}

// The menu shows that the mode cannot be had, so passing over it is no surprise: no alert, no
// notification, not even the first time.
TEST(LidFlowTest, WithoutTheHelperClicksPassOverTheModeSilently) {
    // The missing helper alone decides: an installed rule makes no difference, so both values must
    // give the same clicks.
    for (const bool ruleInstalled : {false, true}) {
        LidFlow t;
        auto& h = t.h;
        h.lidSleep->helperInstalled = false;
        h.lidSleep->installed = ruleInstalled;
        // Starting the controller wrote to the log; emptied here, it shows what the clicks cause.
        h.log->clear();
        // Two full rounds: a click always reaches off again.
        for (int round = 0; round < 2; ++round) {
            h.click();
            EXPECT_EQ(h.mode(), Mode::keepAwake) << ruleInstalled;
            h.click();
            EXPECT_EQ(h.mode(), Mode::off) << ruleInstalled;
        }
        EXPECT_THAT(h.alerts->titles(), IsEmpty()) << ruleInstalled;
        EXPECT_THAT(h.notifications->requests, IsEmpty()) << ruleInstalled;
        EXPECT_TRUE(h.lidSleep->commands.empty()) << ruleInstalled;
        // An "install" entry would mean that a click had started the set-up of the rule, which is
        // of no use without the helper.
        EXPECT_THAT(*h.log, ::testing::Not(::testing::Contains("install"))) << ruleInstalled;

        // Once the helper is there, the click goes to the mode again.
        h.lidSleep->helperInstalled = true;
        // The rule is set along with the helper, so that the click reaches the mode directly and
        // no set-up comes in between.
        h.lidSleep->installed = true;
        h.click();
        h.click();
        EXPECT_EQ(h.mode(), Mode::keepAwakeClosedLid) << ruleInstalled;
    }
}

// Under "Cycle through", a mode that cannot be had reads as such, whatever the stored choice;
// the choice comes back with the helper.
TEST(LidFlowTest, TheCycleRowsShowWhetherTheClosedLidModeCanBeHad) {
    // The chosen field is the stored choice, checked and enabled are what the row must show. In
    // the first case the choice is stored, yet the row is unticked and greyed out; the stored
    // value itself stays as it was.
    struct Case {
        const char* name;
        bool helperInstalled;
        bool closedLidChosen;
        bool closedLidChecked;
        bool closedLidEnabled;
    };
    const Case cases[] = {
        {"no helper, chosen", false, true, false, false},
        {"no helper, not chosen", false, false, false, false},
        {"helper, chosen", true, true, true, true},
        {"helper, not chosen", true, false, false, true},
    };
    // Finds a row by its action and its mode value together, because the mode value alone could
    // also belong to an item that switches to the mode. If there is no such row, the failure is
    // recorded and an empty item returned, so the caller's checks can still run.
    const auto row = [](const platform::Menu& menu, Mode mode) {
        const platform::RepresentedObject raw = SleepState::rawValue(mode);
        for (const auto& item : menu.items) {
            if (item.action == selectors::kToggleModeAvailability &&
                item.representedObject == raw) {
                return item;
            }
        }
        ADD_FAILURE() << "no row for mode " << SleepState::rawValue(mode);
        return platform::MenuItem{};
    };
    for (const auto& c : cases) {
        LidFlow t;
        auto& h = t.h;
        h.lidSleep->helperInstalled = c.helperInstalled;
        // The mode is in the cycle by default, so sending the toggle once takes it out. This works
        // without the helper too, as the second case needs.
        if (!c.closedLidChosen) {
            h.send(selectors::kToggleModeAvailability,
                   SleepState::rawValue(Mode::keepAwakeClosedLid));
        }
        ASSERT_EQ(h.state().keepAwakeClosedLidAvailable, c.closedLidChosen) << c.name;
        // The menu is fetched anew in both modes, since the row must not depend on which mode is
        // current. The Keep Awake row serves as a control: it stays ticked and enabled throughout.
        for (const Mode mode : {Mode::off, Mode::keepAwake}) {
            if (mode == Mode::keepAwake) {
                h.click();
            }
            const auto menu = h.controller->currentMenu();
            const auto closedLid = row(menu, Mode::keepAwakeClosedLid);
            EXPECT_EQ(closedLid.title, "Keep Awake (closed lid)") << c.name;
            EXPECT_EQ(closedLid.isOn, c.closedLidChecked) << c.name;
            EXPECT_EQ(closedLid.isEnabled, c.closedLidEnabled) << c.name;
            const auto keepAwake = row(menu, Mode::keepAwake);
            EXPECT_TRUE(keepAwake.isOn) << c.name;
            EXPECT_TRUE(keepAwake.isEnabled) << c.name;
        }
    }
}

TEST(LidFlowTest, WithoutTheHelperAskingForTheModeSaysHowToInstallItAndAsksNothing) {
    struct Case {
        const char* name;
        std::function<void(testing::ControllerHarness&)> ask;
    };
    // Two ways to ask for the mode outright, in contrast to passing over it in the cycle. In the
    // second, taking keepAwake out leaves the closed-lid mode as the click's sole target, so
    // silence would make the click look dead.
    const std::vector<Case> cases{
        {"selected from keep-awake",
         [](testing::ControllerHarness& h) {
             h.click();
             h.controller->setMode(Mode::keepAwakeClosedLid);
         }},
        {"clicked as the only mode in the cycle",
         [](testing::ControllerHarness& h) {
             h.send(selectors::kToggleModeAvailability, SleepState::rawValue(Mode::keepAwake));
             h.click();
         }},
    };
    for (const auto& c : cases) {
        LidFlow t;
        auto& h = t.h;
        h.lidSleep->helperInstalled = false;
        h.log->clear();
        c.ask(h);
        // The two ways start from different modes, keepAwake and off, so the check requires no
        // more than that the closed-lid mode was not entered.
        EXPECT_NE(h.mode(), Mode::keepAwakeClosedLid) << c.name;
        // This has to be an ASSERT: the next step reads the first alert, which must exist.
        ASSERT_EQ(h.alerts->titles(),
                  std::vector<std::string>{"Could not set up lid-close prevention"})
            << c.name;
        const auto& text = h.alerts->shown.front().informativeText;
        EXPECT_NE(text.find("/usr/libexec/wakecup/wakecup-lid"), std::string::npos) << text;
        EXPECT_NE(text.find("install the wakecup package"), std::string::npos) << text;
        // End-user words: no build steps, no password.
        EXPECT_EQ(text.find("scripts/"), std::string::npos) << text;
        EXPECT_EQ(text.find("build/"), std::string::npos) << text;
        EXPECT_EQ(text.find("password"), std::string::npos) << text;
        EXPECT_THAT(*h.log, ::testing::Not(::testing::Contains("install"))) << c.name;
        EXPECT_TRUE(h.lidSleep->commands.empty()) << c.name;
    }
}

}  // namespace
}  // namespace wakecup
