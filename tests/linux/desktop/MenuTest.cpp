// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

#include "ModalDriver.h"
#include "RecordingTarget.h"
#include "platform/linux/desktop/QtMenu.h"
#include "wakecup/Selectors.h"
#include "wakecup/StatusItemMenu.h"

namespace wakecup::linux_backend {
namespace {

using testing::RecordingTarget;

// Serves both as the current time and as the base for end times, so the texts with time left are
// exact: 5400 seconds always read "1h 30m left".
constexpr platform::Date kNow{platform::Seconds(1'000'000)};

// Closed lid is always left out of the cycle here, so its entry is expected without a check while
// "Keep Awake" has one. canCheck is false by default, which disables "Check for Updates...".
platform::Menu menuFor(SleepState::Mode mode, std::optional<double> secondsLeft,
                       const std::shared_ptr<RecordingTarget>& target, bool canCheck = false) {
    SleepState state;
    state.mode = mode;
    state.keepAwakeClosedLidAvailable = false;
    std::optional<platform::Date> until;
    if (secondsLeft) {
        until = kNow + platform::Seconds(*secondsLeft);
    }
    return StatusItemMenu(state, until, canCheck, kNow).build(target);
}

// What a person sees of one entry.
struct Shown {
    std::string text;
    bool isSeparator;
    bool isChecked;
    bool isEnabled;
};

std::vector<Shown> shownEntries(const QMenu& menu) {
    std::vector<Shown> entries;
    for (const QAction* action : menu.actions()) {
        // Checked counts only together with checkable, since Qt draws no mark for an action that
        // is not checkable.
        entries.push_back({action->text().toStdString(), action->isSeparator(),
                           action->isCheckable() && action->isChecked(), action->isEnabled()});
    }
    return entries;
}

// Compares the whole menu row by row, so an added, lost or moved entry fails as well as a wrong
// flag. The header is a separator with text, while the status and timer lines are disabled items,
// the timer with a check.
TEST(DesktopMenu, ShowsEveryItemOfTheDataInOrderWithHeaderChecksAndEnabledFlags) {
    auto target = std::make_shared<RecordingTarget>();
    const auto data = menuFor(SleepState::Mode::keepAwake, 5400, target);
    const auto menu = makeQMenu(data);
    const auto entries = shownEntries(*menu);
    // Stops here on a different count, because the loop below indexes entries by the positions in
    // expected.
    ASSERT_EQ(entries.size(), 19U);

    const std::vector<Shown> expected{
        {"Keep Awake \u2014 1h 30m left", false, false, false},
        {"", true, false, true},
        {"Cycle through", true, false, true},
        {"Keep Awake", false, true, true},
        {"Keep Awake (closed lid)", false, false, true},
        {"", true, false, true},
        {"Indefinitely", false, false, true},
        {"Timer \u2014 1h 30m left", false, true, false},
        {"5 min", false, false, true},
        {"15 min", false, false, true},
        {"30 min", false, false, true},
        {"1 hour", false, false, true},
        {"2 hours", false, false, true},
        {"6 hours", false, false, true},
        {"12 hours", false, false, true},
        {"24 hours", false, false, true},
        {"", true, false, true},
        {"Check for Updates...", false, false, false},
        {"Quit wakecup", false, false, true},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].text, expected[i].text);
        EXPECT_EQ(entries[i].isSeparator, expected[i].isSeparator);
        EXPECT_EQ(entries[i].isChecked, expected[i].isChecked);
        EXPECT_EQ(entries[i].isEnabled, expected[i].isEnabled);
    }
}

TEST(DesktopMenu, ShowsQuitWithItsKeyAndNoOtherShortcut) {
    auto target = std::make_shared<RecordingTarget>();
    const auto menu = makeQMenu(menuFor(SleepState::Mode::off, std::nullopt, target));
    // With the mode off there are no timer entries: the status line, a separator, the header, two
    // modes, a separator, the update check and Quit make eight.
    ASSERT_EQ(menu->actions().size(), 8);
    for (const QAction* action : menu->actions()) {
        if (action->text() == "Quit wakecup") {
            EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        } else {
            EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
        }
    }
}

TEST(DesktopMenu, TitlesAreShownLiterally) {
    platform::Menu data;
    data.items.push_back(platform::MenuItem{.title = "Tea & Coffee"});
    const auto menu = makeQMenu(data);
    // A doubled ampersand shows as one, with no mnemonic.
    EXPECT_EQ(menu->actions().front()->text(), "Tea && Coffee");
}

// Choosing an entry reaches the target with the entry's selector and argument.
struct ChoiceCase {
    const char* title;
    const char* selector;
    // Holds std::int64_t for a mode, double for a preset's length in seconds, or nothing. The type
    // is part of the comparison, so the values are written as 300.0 for 5 min and 86400.0 for 24
    // hours.
    platform::RepresentedObject object;
};

TEST(DesktopMenu, AChosenItemReachesItsSelectorWithItsRepresentedObject) {
    const ChoiceCase cases[] = {
        {"Keep Awake", selectors::kToggleModeAvailability, std::int64_t{1}},
        {"Keep Awake (closed lid)", selectors::kToggleModeAvailability, std::int64_t{2}},
        {"Indefinitely", selectors::kKeepAwakeIndefinitely, {}},
        {"5 min", selectors::kKeepAwakeForPreset, 300.0},
        {"24 hours", selectors::kKeepAwakeForPreset, 86400.0},
        {"Check for Updates...", selectors::kCheckForUpdates, {}},
        {"Quit wakecup", selectors::kQuit, {}},
    };
    for (const auto& choice : cases) {
        SCOPED_TRACE(choice.title);
        // A new target for each case, so exactly one received action can be expected each time.
        auto target = std::make_shared<RecordingTarget>();
        // Passes true for the update check, since a disabled entry sends nothing and that case
        // would fail.
        const auto data = menuFor(SleepState::Mode::keepAwake, std::nullopt, target, true);
        const auto menu = makeQMenu(data);
        const QAction* chosen = nullptr;
        for (const QAction* action : menu->actions()) {
            if (action->text() == choice.title) {
                chosen = action;
            }
        }
        ASSERT_NE(chosen, nullptr);
        // Takes the menu data along with the action, so the action has to come from the QMenu made
        // from that same data.
        EXPECT_TRUE(sendChosenItem(data, chosen));
        ASSERT_EQ(target->received.size(), 1U);
        EXPECT_EQ(target->received[0].selector, choice.selector);
        EXPECT_EQ(target->received[0].object, choice.object);
    }
}

// Uses a menu with a timer and no update check, so that it has disabled lines of several kinds
// besides the separators. A null action stands for a menu closed without a choice.
TEST(DesktopMenu, DisabledLinesHeadersAndNothingChosenSendNothing) {
    auto target = std::make_shared<RecordingTarget>();
    const auto data = menuFor(SleepState::Mode::keepAwake, 600, target, false);
    const auto menu = makeQMenu(data);
    EXPECT_FALSE(sendChosenItem(data, nullptr));
    for (const QAction* action : menu->actions()) {
        if (!action->isEnabled() || action->isSeparator()) {
            EXPECT_FALSE(sendChosenItem(data, action)) << action->text().toStdString();
        }
    }
    EXPECT_TRUE(target->received.empty());
}

TEST(DesktopMenu, RunningTheMenuReturnsWhenClosedAndThenSendsTheChoice) {
    auto target = std::make_shared<RecordingTarget>();
    const auto data = menuFor(SleepState::Mode::keepAwake, std::nullopt, target);
    // Starts as true, so the last check fails if the callback never runs, and not only if a popup
    // is still open.
    bool menuWasOpenAtAction = true;
    target->onAction = [&] { menuWasOpenAtAction = QApplication::activePopupWidget() != nullptr; };

    // Has to be set up before runMenuAt, which does not return until the menu has closed; the key
    // press must come from inside its event loop.
    testing::whenOpened(testing::activePopup, [](QWidget* popup) {
        auto* menu = static_cast<QMenu*>(popup);
        for (QAction* action : menu->actions()) {
            if (action->text() == "15 min") {
                // Makes the entry current as the arrow keys would, so that Return chooses it. 15
                // min then arrives as 900 seconds.
                menu->setActiveAction(action);
            }
        }
        testing::pressKey(menu, Qt::Key_Return);
    });
    runMenuAt(data, QRect(100, 0, 26, 26));
    ASSERT_EQ(target->received.size(), 1U);
    EXPECT_EQ(target->received[0].selector, selectors::kKeepAwakeForPreset);
    EXPECT_EQ(target->received[0].object, platform::RepresentedObject{900.0});
    EXPECT_FALSE(menuWasOpenAtAction);
}

TEST(DesktopMenu, EscapeClosesTheMenuWithoutAChoice) {
    auto target = std::make_shared<RecordingTarget>();
    const auto data = menuFor(SleepState::Mode::off, std::nullopt, target);
    // Shows that the popup really came up. Without this, a menu that never opened would also send
    // nothing and the test would pass.
    bool opened = false;
    testing::whenOpened(testing::activePopup, [&](QWidget* popup) {
        opened = true;
        testing::pressKey(popup, Qt::Key_Escape);
    });
    runMenuAt(data, QRect(100, 0, 26, 26));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(target->received.empty());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(DesktopMenu, TheKeyShownBesideQuitChoosesItWhileTheMenuIsOpen) {
    auto target = std::make_shared<RecordingTarget>();
    const auto data = menuFor(SleepState::Mode::keepAwake, 600, target);
    testing::whenOpened(testing::activePopup, [&](QWidget* popup) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("q"));
        // Sends the key to the popup directly and has it handled before returning, so the event
        // can live on the stack.
        QApplication::sendEvent(popup, &press);
    });
    runMenuAt(data, QRect(100, 0, 26, 26));
    ASSERT_EQ(target->received.size(), 1U);
    EXPECT_EQ(target->received[0].selector, selectors::kQuit);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Works on rectangles alone, without showing a menu. At the top, y is 0 + 26 = 26. At the bottom,
// 800 + 300 would pass the edge at 800, so the menu goes above the item, to 774 - 300 = 474. At
// the right, 990 + 200 is beyond 1000, so x moves back to 1000 - 200 = 800.
TEST(DesktopMenu, OpensBelowTheItemOrAboveItAtTheBottomOfTheScreen) {
    const QRect screen(0, 0, 1000, 800);
    const QSize menu(200, 300);
    struct Case {
        QRect item;
        QPoint expected;
    } cases[] = {
        {{500, 0, 26, 26}, {500, 26}},     // panel at the top
        {{500, 774, 26, 26}, {500, 474}},  // panel at the bottom
        {{990, 0, 26, 26}, {800, 26}},     // kept on screen at the right edge
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menuPosition(c.item, menu, screen), c.expected);
    }
}

}  // namespace
}  // namespace wakecup::linux_backend
