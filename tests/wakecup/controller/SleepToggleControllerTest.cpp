// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ControllerHarness.h"
#include "wakecup/Selectors.h"

namespace wakecup {
namespace {

using Mode = SleepState::Mode;
using testing::ControllerHarness;
using ::testing::ElementsAre;

using platform::AlertResponse;

// One row of stored availability flags and the modes expected from them. An empty optional leaves
// the key out of the store altogether, which is a different case from a stored false.
struct CycleCase {
    std::optional<platform::DefaultsValue> keepAwake;
    std::optional<platform::DefaultsValue> closedLid;
    std::vector<Mode> clicks;  // the modes after each click
};

TEST(SleepToggleControllerTest, ClicksCycleThroughTheAvailableModes) {
    const CycleCase cases[] = {
        {std::nullopt, std::nullopt, {Mode::keepAwake, Mode::keepAwakeClosedLid, Mode::off}},
        {false, std::nullopt, {Mode::keepAwakeClosedLid, Mode::off, Mode::keepAwakeClosedLid}},
        {std::nullopt, false, {Mode::keepAwake, Mode::off, Mode::keepAwake}},
        // Both off, which only a hand-edited store can say, reads as unset: a click still works.
        {false, false, {Mode::keepAwake, Mode::keepAwakeClosedLid, Mode::off}},
        // Anything but a stored Boolean reads as available.
        {std::string("no"),
         std::int64_t{0},
         {Mode::keepAwake, Mode::keepAwakeClosedLid, Mode::off}},
    };
    for (const auto& c : cases) {
        // Each row gets its own harness, so neither the stored flags nor the mode reached by the
        // previous row carries over.
        ControllerHarness h;
        if (c.keepAwake) {
            h.defaults->values["ModeAvailable.keepAwake"] = *c.keepAwake;
        }
        if (c.closedLid) {
            h.defaults->values["ModeAvailable.keepAwakeClosedLid"] = *c.closedLid;
        }
        // The flags go into the store before the start, so the controller finds them there when it
        // comes up.
        h.started();
        std::vector<Mode> seen;
        // The expected list also sets the number of clicks. In the second row plain keep-awake is
        // unavailable, so from off the three clicks give closed-lid, off and closed-lid again.
        for (std::size_t i = 0; i < c.clicks.size(); ++i) {
            h.click();
            seen.push_back(h.mode());
        }
        EXPECT_EQ(seen, c.clicks);
    }
}

TEST(SleepToggleControllerTest, TheLastAvailableModeCannotBeRemovedAndNothingIsWritten) {
    ControllerHarness h;
    h.defaults->values["ModeAvailable.keepAwakeClosedLid"] = false;
    h.started();
    // Item 1 stands for plain keep-awake and item 2 for the closed-lid mode. With closed-lid
    // stored as false, item 1 is the last mode left, so the toggle is refused before anything is
    // written.
    h.send(selectors::kToggleModeAvailability, std::int64_t{1});
    EXPECT_TRUE(h.state().keepAwakeAvailable);
    EXPECT_TRUE(h.defaults->writes.empty());

    // Turning the other one back on is allowed, and both flags are written, in order.
    h.send(selectors::kToggleModeAvailability, std::int64_t{2});
    EXPECT_TRUE(h.state().keepAwakeClosedLidAvailable);
    // A single toggle writes both flags, the unchanged one included. The assertion ends the test
    // here if there are fewer, since the lines below index into the list.
    ASSERT_EQ(h.defaults->writes.size(), 2u);
    EXPECT_EQ(h.defaults->writes[0].first, "ModeAvailable.keepAwake");
    EXPECT_EQ(h.defaults->writes[0].second, platform::DefaultsValue(true));
    EXPECT_EQ(h.defaults->writes[1].first, "ModeAvailable.keepAwakeClosedLid");
    EXPECT_EQ(h.defaults->writes[1].second, platform::DefaultsValue(true));
}

TEST(SleepToggleControllerTest, BothFlagsOffFromAHandEditedStoreReadAsAvailableAndStayStored) {
    ControllerHarness h;
    h.defaults->values["ModeAvailable.keepAwake"] = false;
    h.defaults->values["ModeAvailable.keepAwakeClosedLid"] = false;
    h.started();
    EXPECT_TRUE(h.state().keepAwakeAvailable);
    EXPECT_TRUE(h.state().keepAwakeClosedLidAvailable);
    // Treating both flags as available happens in memory alone: the two stored false values are
    // left as they are, and the empty write list proves it.
    EXPECT_TRUE(h.defaults->writes.empty());
    h.click();
    EXPECT_EQ(h.mode(), Mode::keepAwake);
}

TEST(SleepToggleControllerTest, ThermalChangesAreWatchedOnlyWhileKeepingAwake) {
    ControllerHarness h;
    h.started();
    EXPECT_FALSE(h.thermal->watching);
    std::vector<bool> watching;
    // Takes a sample of the watch after each step. The five samples are: keep-awake (true),
    // closed-lid (true), off by click (false), off by the deadline (false) and off by overheating
    // (false).
    const auto note = [&] { watching.push_back(h.thermal->watching); };
    h.click();
    note();
    h.click();
    note();
    h.click();
    note();
    h.click();
    // The click before this one started keep-awake again from off, so the deadline has a running
    // mode to end; advancing by exactly 300 seconds is enough to fire it.
    h.send(selectors::kKeepAwakeForPreset, 300.0);
    h.queue->advance(300);  // the deadline
    note();
    h.click();
    h.thermal->overheating = true;
    h.thermal->reportOverheat();  // the cut-off
    note();
    EXPECT_EQ(watching, (std::vector<bool>{true, true, false, false, false}));
}

TEST(SleepToggleControllerTest, RemovingTheCurrentModeTurnsKeepAwakeOff) {
    ControllerHarness h;
    h.started();
    h.click();
    ASSERT_EQ(h.mode(), Mode::keepAwake);

    h.send(selectors::kToggleModeAvailability, std::int64_t{2});  // the other mode
    EXPECT_EQ(h.mode(), Mode::keepAwake);
    EXPECT_TRUE(h.power->held);

    // The closed-lid mode has to come back first. Without it plain keep-awake would be the last
    // available mode, its removal would be refused, and the mode would never drop to off.
    h.send(selectors::kToggleModeAvailability, std::int64_t{2});  // back on
    h.send(selectors::kToggleModeAvailability, std::int64_t{1});  // the current one
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_FALSE(h.power->held);
    EXPECT_EQ(h.button().toolTip, "Sleep allowed");
}

TEST(SleepToggleControllerTest, AvailabilityItemsOfTheWrongKindAreIgnored) {
    ControllerHarness h;
    h.started();
    // The payloads are an empty object, a double, and the integers on either side of the valid 1
    // and 2. The double is ignored although 1.0 equals a valid number, because the type has to
    // match too.
    for (auto object : {platform::RepresentedObject{}, platform::RepresentedObject{1.0},
                        platform::RepresentedObject{std::int64_t{0}},
                        platform::RepresentedObject{std::int64_t{3}}}) {
        h.send(selectors::kToggleModeAvailability, object);
    }
    // This call skips the menu payload and hands over the mode itself, so the refusal of off is
    // checked in the command as well as in the decoding of the item.
    h.controller->toggleModeAvailability(Mode::off);  // off is always in the cycle
    EXPECT_TRUE(h.defaults->writes.empty());
    EXPECT_TRUE(h.state().keepAwakeAvailable);
    EXPECT_TRUE(h.state().keepAwakeClosedLidAvailable);
}

// One way to be refused closed-lid mode. An empty warningAnswer means that the first-use warning
// is not expected at all, alerts lists the titles in the order they appear, and refusal is what a
// direct request returns.
struct RefusalCase {
    const char* name;
    bool overheating;
    bool installed;
    std::optional<AlertResponse> warningAnswer;
    bool installSucceeds;
    std::vector<std::string> alerts;
    ModeRefusal refusal;
};

TEST(SleepToggleControllerTest, RefusedClosedLidEntryKeepsModeAndDeadline) {
    const RefusalCase cases[] = {
        {"too hot",
         true,
         true,
         std::nullopt,
         true,
         {"Mac is too hot for closed-lid Keep Awake"},
         ModeRefusal::tooHot},
        {"too hot, no rule",
         true,
         false,
         std::nullopt,
         true,
         {"Mac is too hot for closed-lid Keep Awake"},
         ModeRefusal::tooHot},
        {"warning cancelled",
         false,
         false,
         AlertResponse::cancel,
         true,
         {"Keep Awake with the lid closed?"},
         ModeRefusal::declined},
        {"install failed",
         false,
         false,
         AlertResponse::accept,
         false,
         {"Keep Awake with the lid closed?", "Could not set up lid-close prevention"},
         ModeRefusal::installFailed},
    };
    // Heat is decided before consent: the row that is too hot and also lacks the rule shows just
    // the heat alert, with no warning and no attempt to install.
    for (const auto& c : cases) {
        ControllerHarness h;
        h.lidSleep->installed = c.installed;
        h.lidSleep->installSucceeds = c.installSucceeds;
        h.started();
        h.click();
        // The timed keep-awake gives the refusal something to damage. Its exact deadline is kept
        // so that a timer restarted with the same length would also be noticed if the clock had
        // moved.
        h.send(selectors::kKeepAwakeForPreset, 300.0);
        const auto deadline = h.controller->keepAwakeUntil();
        ASSERT_TRUE(deadline.has_value());
        // The heat is turned on only after plain keep-awake is running, so what gets refused is
        // the step into closed-lid mode and not the first click.
        h.thermal->overheating = c.overheating;
        if (c.warningAnswer) {
            h.alerts->responses.push_back(*c.warningAnswer);
        }
        // Rows with the rule installed already have the "disable" sent at launch in this list, so
        // the check compares counts before and after the click instead of expecting an empty list.
        const auto commandsBefore = h.lidSleep->commands.size();

        h.click();

        EXPECT_EQ(h.mode(), Mode::keepAwake) << c.name;
        EXPECT_EQ(h.controller->keepAwakeUntil(), deadline) << c.name;
        EXPECT_TRUE(h.controller->hasAutoOffTimer()) << c.name;
        EXPECT_EQ(h.alerts->titles(), c.alerts) << c.name;
        EXPECT_EQ(h.lidSleep->commands.size(), commandsBefore) << c.name;

        // Asked for directly, the answer names the reason; a granted request names none.
        h.thermal->overheating = c.overheating;
        // The direct request goes through the warning a second time, so it needs an answer of its
        // own besides the one queued for the click.
        if (c.warningAnswer) {
            h.alerts->responses.push_back(*c.warningAnswer);
        }
        EXPECT_EQ(h.controller->setMode(Mode::keepAwakeClosedLid), c.refusal) << c.name;
        EXPECT_EQ(h.mode(), Mode::keepAwake) << c.name;
        // Turning off is granted in each row, the overheated ones included: heat blocks entry into
        // closed-lid mode, not the way out.
        EXPECT_EQ(h.controller->setMode(Mode::off), std::nullopt) << c.name;
    }
}

TEST(SleepToggleControllerTest, ConsentInstallsTheRuleAndPreventsLidSleep) {
    ControllerHarness h;
    h.lidSleep->installed = false;
    h.started();
    h.click();
    h.click();
    EXPECT_EQ(h.mode(), Mode::keepAwakeClosedLid);
    EXPECT_EQ(h.alerts->titles(), std::vector<std::string>{"Keep Awake with the lid closed?"});
    EXPECT_TRUE(h.state().lidSleepInstalled);
    // Without the rule at launch there was no restore to send, so the "enable" that follows the
    // installation is the sole command. A launch with the rule present would have put a "disable"
    // in front of it.
    EXPECT_EQ(h.lidSleep->commands, std::vector<std::string>{"enable"});
}

TEST(SleepToggleControllerTest, RefusedAssertionEndsOffWithTheAlertAndTheOffLook) {
    ControllerHarness h;
    h.power->refuse = true;
    h.started();
    EXPECT_EQ(h.controller->cycleMode(), ModeRefusal::assertionFailed);  // what a click does
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_EQ(h.alerts->titles(), std::vector<std::string>{"Could not keep this Mac awake"});
    EXPECT_EQ(h.button().toolTip, "Sleep allowed");
    EXPECT_EQ(h.controller->iconModel()->fillProgress(), 0);
    // The reason is logged even though the request was refused, and a single entry shows that the
    // controller did not try again by itself.
    EXPECT_EQ(h.power->reasons, std::vector<std::string>{"wakecup is keeping this Mac awake"});
}

TEST(SleepToggleControllerTest, AnAssertionLostWhileOnEndsOffLikeARefusedOne) {
    ControllerHarness h;
    h.started();
    h.click();
    // A running deadline is set up so that the loss has a timer to cancel as well as a mode to
    // end.
    h.send(selectors::kKeepAwakeForPreset, 3600.0);
    ASSERT_TRUE(h.power->held);
    std::string toolTipDuringAlert;
    // The tooltip is sampled while the alert is up, because after the alert returns it would read
    // the same whichever of the two steps came first.
    h.alerts->whileShown = [&](const platform::Alert&) { toolTipDuringAlert = h.button().toolTip; };

    h.power->lose();
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_EQ(h.alerts->titles(), std::vector<std::string>{"Could not keep this Mac awake"});
    // The status item shows the loss before the alert waits for an answer.
    EXPECT_EQ(toolTipDuringAlert, "Sleep allowed");
    EXPECT_FALSE(h.controller->hasAutoOffTimer());
    EXPECT_EQ(h.controller->iconModel()->fillProgress(), 0);
    h.rightClick();
    EXPECT_EQ(h.item().openedMenus.back().items[0].title, "Sleeping normally");

    // Reported again while off, it changes nothing; the next click takes a new assertion.
    h.power->lose();
    // Still the one alert from the first loss. A report that arrives while off has no keep-awake
    // to end, so the user is not told twice.
    EXPECT_EQ(h.alerts->shown.size(), 1u);
    h.click();
    EXPECT_EQ(h.mode(), Mode::keepAwake);
    EXPECT_TRUE(h.power->held);
}

TEST(SleepToggleControllerTest, StartRestoresLidSleepOnlyWhenTheRuleIsInstalled) {
    {
        ControllerHarness h;
        h.started();
        EXPECT_EQ(h.lidSleep->commands, std::vector<std::string>{"disable"});
        EXPECT_FALSE(h.controller->lidSleepCommandInFlight());  // the launch restore is not tracked
        // Completes the launch restore as a failure. The command is not counted as in flight, yet
        // its result still reaches the user as an alert, and the mode stays off.
        h.lidSleep->complete(false);
        EXPECT_EQ(h.alerts->titles(),
                  std::vector<std::string>{"Could not restore lid-close sleep"});
        EXPECT_EQ(h.mode(), Mode::off);
    }
    {
        ControllerHarness h;
        h.lidSleep->installed = false;
        h.started();
        EXPECT_TRUE(h.lidSleep->commands.empty());
    }
}

TEST(SleepToggleControllerTest, StartWiresTheStatusItemAndMonitors) {
    ControllerHarness h;
    // Builds the controller without starting it, unlike started(), so the next check can show that
    // construction alone adds no status item.
    h.make();
    EXPECT_EQ(h.statusBar->last, nullptr);  // nothing happens before start()
    h.controller->start();
    EXPECT_EQ(h.statusBar->itemsAdded, 1);
    // The button holds its handler weakly, so it has to be locked for the comparison and does not
    // keep the controller alive.
    EXPECT_EQ(h.button().handler.lock(), h.controller);
    // The icon view sits in the button at 26 x 26 points.
    EXPECT_NE(h.button().hostedView, nullptr);
    EXPECT_EQ(h.button().hostedSize.width, 26);
    EXPECT_EQ(h.button().hostedSize.height, 26);
    EXPECT_EQ(h.center->observerCount(platform::notification::screenParametersDidChange), 1u);
    // The fakes write to one shared log, which makes the order between them visible: the lid
    // restore goes out before either monitor starts.
    EXPECT_THAT(*h.log, ElementsAre("lid.disable", "thermal.start", "clamshell.start"));
    EXPECT_EQ(h.button().toolTip, "Sleep allowed");
    EXPECT_EQ(h.button().accessibilityLabel, "Sleep allowed");
}

TEST(SleepToggleControllerTest, StopReleasesEverythingInOrder) {
    ControllerHarness h;
    h.started();
    h.click();
    h.send(selectors::kKeepAwakeForPreset, 600.0);
    h.press();  // a hold in progress
    // Drops the entries made by the start and the click, so that the log checked below holds the
    // shutdown alone.
    h.log->clear();

    h.controller->stop();

    // Power is given back first, then lid sleep is restored and its commands drained, and the
    // monitors stop last.
    EXPECT_THAT(*h.log, ElementsAre("power.release", "lid.disableAndDrain", "thermal.stop",
                                    "clamshell.stop"));
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_FALSE(h.controller->keepAwakeUntil().has_value());
    EXPECT_FALSE(h.controller->hasAutoOffTimer());
    // Zero covers the 600-second deadline and also whatever the unfinished press had scheduled, so
    // no timer is left to fire after the stop.
    EXPECT_EQ(h.queue->pendingTimerCount(), 0u);
    EXPECT_EQ(h.center->observerCount(platform::notification::screenParametersDidChange), 0u);
}

TEST(SleepToggleControllerTest, StopWithoutTheRuleOnlyDrains) {
    ControllerHarness h;
    h.lidSleep->installed = false;
    h.started();
    h.log->clear();
    h.controller->stop();
    // The release is logged although no click ever turned keep-awake on: stopping takes the same
    // steps from off. Only the lid step differs, draining without a "disable" because there is no
    // rule to run it with.
    EXPECT_THAT(*h.log,
                ElementsAre("power.release", "lid.drain", "thermal.stop", "clamshell.stop"));
}

TEST(SleepToggleControllerTest, MenuActionsAreMappedToTheirCommands) {
    ControllerHarness h;
    h.started();
    h.send(selectors::kCycleMode, {});
    EXPECT_EQ(h.mode(), Mode::keepAwake);
    h.send(selectors::kKeepAwakeForPreset, 600.0);
    EXPECT_TRUE(h.controller->hasAutoOffTimer());
    // Drops the deadline but not the mode: keep-awake goes on without an end, as the last check of
    // this test confirms.
    h.send(selectors::kKeepAwakeIndefinitely, {});
    EXPECT_FALSE(h.controller->hasAutoOffTimer());
    // The item carries the raw value of the mode. Removing the mode that is not current leaves
    // keep-awake running.
    h.send(selectors::kToggleModeAvailability, SleepState::rawValue(Mode::keepAwakeClosedLid));
    EXPECT_FALSE(h.state().keepAwakeClosedLidAvailable);

    const platform::MenuItem updates;
    h.controller->performAction(selectors::kCheckForUpdates, updates);
    EXPECT_EQ(h.updates->checks, 1);

    h.send(selectors::kQuit, {});
    EXPECT_EQ(h.application->terminateCount, 1);

    // An action nobody sends is a programming error: caught in debug builds, ignored otherwise.
    EXPECT_DEBUG_DEATH(h.send("noSuchAction:", {}), "no such action");
    // In a debug build the unknown action ran in a child process that died, so this process was
    // untouched. With NDEBUG it ran right here, and this line then shows that it was ignored.
    EXPECT_EQ(h.mode(), Mode::keepAwake);
}

TEST(SleepToggleControllerTest, ClosuresDoNothingOnceTheControllerIsGone) {
    ControllerHarness h;
    h.started();
    h.click();
    h.click();  // closed-lid: the prevent command is pending
    h.send(selectors::kKeepAwakeForPreset, 10.0);
    // The harness gives up its controller while a lid command, a 10-second timer and the monitor
    // callbacks are still outstanding. Each of them is then fired in turn, the timer by advancing
    // 20 seconds, and none may reach the destroyed object or show anything.
    h.controller.reset();
    h.lidSleep->complete(true);
    h.clamshell->setLid(true);
    h.thermal->overheating = true;
    h.thermal->reportOverheat();
    h.queue->advance(20);
    EXPECT_TRUE(h.alerts->shown.empty());
    EXPECT_TRUE(h.notifications->requests.empty());
}

}  // namespace
}  // namespace wakecup
