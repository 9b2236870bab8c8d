// SPDX-License-Identifier: MIT
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ControllerHarness.h"
#include "wakecup/Selectors.h"

namespace wakecup {
namespace {

using Mode = SleepState::Mode;
using testing::ControllerHarness;

// A gesture script: button events and pauses on the virtual clock.
struct Step {
    // Only a wait moves the virtual clock, so button events written next to each other happen at
    // the same instant.
    enum Kind { down, up, rightUp, wait } kind;
    // Read for wait steps only.
    double seconds = 0;
};

struct GestureCase {
    const char* name;
    std::vector<Step> steps;
    int cycles;  // mode changes expected
    int menusOpened;
};

// The table brackets the time that makes a press a hold: released after 0.44 seconds it is still a
// click, after 0.45 the menu has opened. Once a hold has opened the menu, its release no longer
// cycles, but a new press starts afresh, even without a release in between. A right click during a
// press opens the menu and ends the hold, so the following second brings no second menu, yet the
// late release still counts as a click.
TEST(StatusItemTest, GesturesCycleOrOpenTheMenu) {
    using S = Step;
    const GestureCase cases[] = {
        {"short click", {{S::down}, {S::wait, 0.2}, {S::up}}, 1, 0},
        {"hold then release", {{S::down}, {S::wait, 0.45}, {S::up}}, 0, 1},
        {"two short clicks",
         {{S::down}, {S::up}, {S::wait, 0.1}, {S::down}, {S::wait, 0.44}, {S::up}},
         2,
         0},
        {"hold then click",
         {{S::down}, {S::wait, 0.5}, {S::up}, {S::down}, {S::wait, 0.1}, {S::up}},
         1,
         1},
        {"hold, press again while held",
         {{S::down}, {S::wait, 0.5}, {S::down}, {S::wait, 0.1}, {S::up}},
         1,
         1},
        {"right click", {{S::rightUp}}, 0, 1},
        {"right click during a press",
         {{S::down}, {S::wait, 0.1}, {S::rightUp}, {S::wait, 1}, {S::up}},
         1,
         1},
    };
    for (const auto& c : cases) {
        // A new harness for each case, so that mode, clock and opened menus start from scratch.
        ControllerHarness h;
        h.started();
        int modeChanges = 0;
        h.item().whileMenuOpen = [&](const platform::Menu&) {};
        for (const auto& step : c.steps) {
            // The mode is compared around each step and not just at the end, because a script with
            // several clicks could come back to the mode it started from and look as if nothing
            // had happened.
            const Mode before = h.mode();
            switch (step.kind) {
                case S::down:
                    h.press();
                    break;
                case S::up:
                    h.release();
                    break;
                case S::rightUp:
                    h.rightClick();
                    break;
                case S::wait:
                    h.queue->advance(step.seconds);
                    break;
            }
            modeChanges += h.mode() != before ? 1 : 0;
        }
        EXPECT_EQ(modeChanges, c.cycles) << c.name;
        EXPECT_EQ(static_cast<int>(h.item().openedMenus.size()), c.menusOpened) << c.name;
    }
}

// Waits a full second, well past the 0.45 that opens the menu for the primary button, to show that
// a secondary press starts no hold.
TEST(StatusItemTest, ASecondaryPressAloneDoesNothing) {
    ControllerHarness h;
    h.started();
    h.event(platform::MouseButton::secondary, platform::ButtonEvent::Phase::press);
    h.queue->advance(1);
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_TRUE(h.item().openedMenus.empty());
}

// currentMenu() must be a pure question. The test asks for the menu in the middle of a hold, then
// opens it with a right click and compares the two item by item. The virtual clock stands still in
// between, so the time left reads the same in both.
TEST(StatusItemTest, TheMenuATrayAsksForAheadIsTheOneThatWouldOpen) {
    ControllerHarness h;
    h.started();
    h.click();
    h.send(selectors::kKeepAwakeForPreset, 5400.0);
    h.item().takesTheClick = true;
    h.press();  // a hold in progress
    // Taken after the press, so the count includes the hold's timer; asking must neither cancel it
    // nor add another.
    const auto timers = h.queue->pendingTimerCount();
    const auto asked = h.controller->currentMenu();
    // Asking shows nothing and changes nothing, the hold included.
    EXPECT_TRUE(h.item().openedMenus.empty());
    EXPECT_EQ(h.queue->pendingTimerCount(), timers);
    EXPECT_EQ(h.mode(), Mode::keepAwake);
    h.rightClick();
    ASSERT_EQ(h.item().openedMenus.size(), 1U);
    const auto& opened = h.item().openedMenus[0];
    ASSERT_EQ(asked.items.size(), opened.items.size());
    for (std::size_t i = 0; i < asked.items.size(); ++i) {
        EXPECT_EQ(asked.items[i].title, opened.items[i].title) << i;
        EXPECT_EQ(asked.items[i].action, opened.items[i].action) << i;
        EXPECT_EQ(asked.items[i].isOn, opened.items[i].isOn) << i;
        // The items reach the controller through a weak reference, so a menu that a tray keeps
        // does not keep the controller alive.
        EXPECT_EQ(asked.items[i].target.lock(), h.controller) << i;
    }
    // With takesTheClick set, the click item and a separator come before the usual menu, which
    // moves the status line from index 0 to index 2.
    EXPECT_EQ(asked.items[0].action, selectors::kCycleMode);
    EXPECT_EQ(asked.items[2].title, "Keep Awake \u2014 1h 30m left");
}

TEST(StatusItemTest, AChoiceInTheMenuReachesTheController) {
    ControllerHarness h;
    h.started();
    h.click();
    // Runs while the menu is open, so the choice arrives in the middle of the right click below,
    // as it would from a user.
    h.item().whileMenuOpen = [&](const platform::Menu& menu) {
        for (const auto& item : menu.items) {
            if (item.title == "1 hour") {
                h.choose(item);
            }
        }
    };
    h.rightClick();
    ASSERT_TRUE(h.controller->keepAwakeUntil().has_value());
    // Exact because the virtual clock has not moved since the choice: the deadline is the moment
    // of choosing plus 3600 seconds.
    EXPECT_DOUBLE_EQ((*h.controller->keepAwakeUntil() - h.queue->now()).count(), 3600);
    // The menu shows the state at the moment it opened, and the update command as the service says.
    EXPECT_EQ(h.item().openedMenus[0].items[0].title, "Keep Awake");
    // Index 17 is the update command, the last but one of the 19 items in a menu with the timer
    // block.
    EXPECT_FALSE(h.item().openedMenus[0].items[17].isEnabled);
}

// Walks the whole cycle through the first menu item alone. With the helper there are three stops,
// off, keep-awake and closed lid; without it the closed-lid stop is skipped, so the second choice
// already leads back to off.
TEST(StatusItemTest, WhereTheHostOpensTheMenuOnAClickItsFirstItemDoesWhatAClickDoes) {
    struct Case {
        bool helperInstalled;
        std::vector<std::string> titles;  // the first item at off, keep-awake, closed-lid
    };
    const Wording wording = Wording::macOS();
    const std::vector<Case> cases{
        {true, {wording.clickTurnsOn, wording.clickTurnsOnClosedLid, wording.clickTurnsOff}},
        {false, {wording.clickTurnsOn, wording.clickTurnsOff}},
    };
    for (const auto& c : cases) {
        ControllerHarness h;
        h.lidSleep->helperInstalled = c.helperInstalled;
        h.lidSleep->installed = c.helperInstalled;
        h.started();
        // A loop, because there may be nothing pending when the helper is not installed.
        while (!h.lidSleep->pending.empty()) {
            h.lidSleep->complete(true);  // the launch restore
        }
        h.item().takesTheClick = true;
        std::vector<Mode> modes{h.mode()};
        for (const auto& expected : c.titles) {
            // A copy, filled by the callback, because the item is used after the menu has closed.
            // If no menu opens it stays empty, and the check below ends the test before it is
            // read.
            std::optional<platform::MenuItem> first;
            h.item().whileMenuOpen = [&](const platform::Menu& menu) {
                ASSERT_GE(menu.items.size(), 2U);
                first = menu.items[0];
                EXPECT_EQ(menu.items[1].kind, platform::MenuItemKind::separator);
                // The rest is the usual menu, starting with the status line.
                EXPECT_FALSE(menu.items[2].isEnabled);
            };
            h.rightClick();
            ASSERT_TRUE(first.has_value());
            EXPECT_EQ(first->title, expected) << c.helperInstalled;
            EXPECT_TRUE(first->isEnabled);
            h.choose(*first);
            // Lid-sleep commands finish only when the test completes them. They are settled before
            // the mode is recorded and the next menu opened, so each round starts with nothing in
            // flight.
            while (!h.lidSleep->pending.empty()) {
                h.lidSleep->complete(true);
            }
            modes.push_back(h.mode());
        }
        // Choosing it went round the cycle, as clicks do.
        EXPECT_EQ(modes.back(), Mode::off) << c.helperInstalled;
        EXPECT_EQ(modes.size(), c.titles.size() + 1);
    }
}

// Counterpart of the test above: without takesTheClick the off menu has its plain 8 rows and
// begins with the status line.
TEST(StatusItemTest, WhereAClickActsTheMenuHasNoClickItem) {
    ControllerHarness h;
    h.started();
    h.rightClick();
    ASSERT_EQ(h.item().openedMenus.size(), 1U);
    EXPECT_EQ(h.item().openedMenus[0].items.size(), 8U);
    EXPECT_EQ(h.item().openedMenus[0].items[0].title, "Sleeping normally");
}

// Mode off wins over everything else. In closed-lid mode, active lid-sleep prevention comes next,
// then a change in flight; both hide the time left. After them comes the deadline, and last the
// plain text. Plain keep-awake ignores the lid-sleep flags, and an enabled flag counts for nothing
// while the helper is not installed.
TEST(StatusItemTest, ToolTipFollowsTheFirstMatchingRow) {
    const auto now = testing::ManualMainQueue::startDate();
    struct Case {
        Mode mode;
        bool installed;
        bool enabled;
        bool inFlight;
        std::optional<double> secondsLeft;
        const char* text;
    };
    const Case cases[] = {
        {.mode = Mode::keepAwakeClosedLid,
         .installed = true,
         .enabled = true,
         .inFlight = false,
         .secondsLeft = 600,
         .text = "Keeping Mac awake (lid-close sleep prevented)"},
        {.mode = Mode::keepAwakeClosedLid,
         .installed = true,
         .enabled = false,
         .inFlight = true,
         .secondsLeft = 600,
         .text = "Enabling lid-close sleep prevention"},
        {.mode = Mode::keepAwakeClosedLid,
         .installed = true,
         .enabled = false,
         .inFlight = false,
         .secondsLeft = 5400,
         .text = "Keeping Mac awake for 1h 30m"},
        {.mode = Mode::keepAwake,
         .installed = true,
         .enabled = true,
         .inFlight = true,
         .secondsLeft = 5400,
         .text = "Keeping Mac awake for 1h 30m"},
        {.mode = Mode::keepAwakeClosedLid,
         .installed = false,
         .enabled = true,
         .inFlight = false,
         .secondsLeft = std::nullopt,
         .text = "Keeping Mac awake"},
        {.mode = Mode::keepAwake,
         .installed = false,
         .enabled = false,
         .inFlight = false,
         .secondsLeft = std::nullopt,
         .text = "Keeping Mac awake"},
        {.mode = Mode::off,
         .installed = true,
         .enabled = true,
         .inFlight = true,
         .secondsLeft = 600,
         .text = "Sleep allowed"},
    };
    for (const auto& c : cases) {
        SleepState state;
        state.mode = c.mode;
        state.lidSleepInstalled = c.installed;
        state.lidSleepEnabled = c.enabled;
        std::optional<platform::Date> until;
        if (c.secondsLeft) {
            until = now + platform::Seconds(*c.secondsLeft);
        }
        EXPECT_EQ(statusItemToolTip(state, c.inFlight, until, now, Wording::macOS()), c.text);
    }
}

TEST(StatusItemTest, RefreshSetsTheSameTextTwiceAndPassesTheTimerEvenWhenOff) {
    ControllerHarness h;
    h.started();
    h.click();
    h.send(selectors::kKeepAwakeForPreset, 5400.0);
    EXPECT_EQ(h.button().toolTip, "Keeping Mac awake for 1h 30m");
    EXPECT_EQ(h.button().accessibilityLabel, h.button().toolTip);
    EXPECT_TRUE(h.controller->iconModel()->showsTimer());

    // hasTimer reaches the model whatever the mode; the model hides the badge when off.
    std::vector<StatusIconModel::Property> told;
    // Added after the preset, so that it records only what refresh() itself reports. Nothing has
    // changed by then, yet both properties are announced once each, in this order.
    h.controller->iconModel()->addObserver([&](StatusIconModel::Property p) { told.push_back(p); });
    h.controller->refresh();
    EXPECT_EQ(told,
              (std::vector<StatusIconModel::Property>{StatusIconModel::Property::isLidSleepActive,
                                                      StatusIconModel::Property::showsTimer}));
}

// The icon model must not depend on the button: cycling still fills the icon, and a preset, which
// would update the tool tip, has to get by without one.
TEST(StatusItemTest, AnItemWithoutAButtonStillUpdatesTheIcon) {
    ControllerHarness h;
    h.statusBar->withButton = false;
    h.started();
    h.controller->cycleMode();
    EXPECT_EQ(h.controller->iconModel()->fillProgress(), 1);
    h.send(selectors::kKeepAwakeForPreset, 60.0);
    h.rightClick();  // no menu can open without a button
    EXPECT_TRUE(h.item().openedMenus.empty());
}

// A hold leaves one timer behind that would call into the controller. Destroying the controller
// has to cancel it, and the last advance passes the hold time to show that nothing fires
// afterwards.
TEST(StatusItemTest, AHoldTimerDiesWithTheController) {
    ControllerHarness h;
    h.started();
    h.press();
    EXPECT_EQ(h.queue->pendingTimerCount(), 1u);
    h.controller.reset();
    EXPECT_EQ(h.queue->pendingTimerCount(), 0u);
    h.queue->advance(1);
}

}  // namespace
}  // namespace wakecup
