// SPDX-License-Identifier: MIT
// Events that arrive while a modal alert is up (its nested event loop runs timers, completions,
// the thermal report and clicks) wait until the step that showed it is done.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ControllerHarness.h"
#include "wakecup/KeepAwakeAlerts.h"
#include "wakecup/Selectors.h"
#include "wakecup/StatusItemMenu.h"

namespace wakecup {
namespace {

using Mode = SleepState::Mode;
using testing::ControllerHarness;
using ::testing::ElementsAre;

constexpr auto kEnable = platform::AlertResponse::accept;
constexpr auto kCancel = platform::AlertResponse::cancel;
const std::string kWarning = alerts::thermalWarning().messageText;
const std::string kTooHot = alerts::thermalStateError().messageText;

// Assertion, deadline, tooltip, icon and menu all tell the same story as the mode.
void expectConsistent(ControllerHarness& h, Mode mode, bool deadline) {
    const auto& c = *h.controller;
    EXPECT_EQ(h.mode(), mode);
    EXPECT_EQ(h.power->held, mode != Mode::off);
    EXPECT_EQ(c.keepAwakeUntil().has_value(), deadline);
    EXPECT_EQ(c.hasAutoOffTimer(), deadline);
    EXPECT_EQ(h.button().toolTip,
              statusItemToolTip(h.state(), c.lidSleepCommandInFlight(), c.keepAwakeUntil(),
                                h.queue->now(), Wording::macOS()));
    EXPECT_EQ(c.iconModel()->fillProgress(), mode == Mode::off ? 0.0 : 1.0);
    EXPECT_EQ(c.iconModel()->steamProgress(), mode == Mode::keepAwakeClosedLid ? 1.0 : 0.0);
    h.rightClick();
    ASSERT_FALSE(h.item().openedMenus.empty());
    SleepState expected = h.state();
    expected.mode = mode;
    EXPECT_EQ(h.item().openedMenus.back().items.front().title,
              StatusItemMenu(expected, c.keepAwakeUntil(), false, h.queue->now())
                  .build({})
                  .items.front()
                  .title);
}

struct Answer {
    const char* name;
    platform::AlertResponse response;
};

void PrintTo(const Answer& answer, std::ostream* os) {
    *os << answer.name;
}

class DeadlineDuringTheWarning : public ::testing::TestWithParam<Answer> {};

TEST_P(DeadlineDuringTheWarning, RunsAgainstTheAnsweredState) {
    ControllerHarness h;
    h.lidSleep->installed = false;
    h.started();
    h.click();
    h.send(selectors::kKeepAwakeForPreset, 300.0);
    h.alerts->responses = {GetParam().response};
    h.alerts->whileShown = [&](const platform::Alert&) { h.queue->advance(301); };

    h.click();  // into closed-lid: the first-use warning

    EXPECT_THAT(h.alerts->titles(), ElementsAre(kWarning));
    h.alerts->whileShown = nullptr;
    if (GetParam().response == kCancel) {
        // The deadline of the keep-awake that stayed has passed: it ends, and everything says so.
        expectConsistent(h, Mode::off, false);
    } else {
        // The change of mode ended the timed keep-awake; its late firing changes nothing.
        EXPECT_TRUE(h.state().lidSleepInstalled);
        expectConsistent(h, Mode::keepAwakeClosedLid, false);
        h.queue->advance(3600);
        EXPECT_EQ(h.mode(), Mode::keepAwakeClosedLid);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, DeadlineDuringTheWarning,
                         ::testing::Values(Answer{"cancel", kCancel}, Answer{"enable", kEnable}),
                         [](const auto& test) { return std::string(test.param.name); });

class OverheatDuringTheWarning : public ::testing::TestWithParam<Answer> {};

TEST_P(OverheatDuringTheWarning, CutsOffAfterTheAnswerAndNeverPreventsLidSleepWhileHot) {
    ControllerHarness h;
    h.lidSleep->installed = false;
    h.started();
    h.click();
    h.alerts->responses = {GetParam().response};
    h.alerts->whileShown = [&](const platform::Alert& alert) {
        if (alert.messageText == kWarning) {
            h.thermal->overheating = true;
            h.thermal->reportOverheat();
        }
    };

    h.click();

    // Consent is checked against the heat again, so no prevent command goes out.
    EXPECT_TRUE(h.lidSleep->commands.empty());
    if (GetParam().response == kEnable) {
        EXPECT_THAT(h.alerts->titles(), ElementsAre(kWarning, kTooHot));
    } else {
        EXPECT_THAT(h.alerts->titles(), ElementsAre(kWarning));
    }
    // The cut-off ran once the answer stood, on the mode that stayed.
    EXPECT_EQ(h.notifications->requests.size(), 1u);
    h.alerts->whileShown = nullptr;
    expectConsistent(h, Mode::off, false);
}

INSTANTIATE_TEST_SUITE_P(Answers, OverheatDuringTheWarning,
                         ::testing::Values(Answer{"cancel", kCancel}, Answer{"enable", kEnable}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ModalAlertTest, ARestoreCompletingDuringTheTooHotAlertDoesNotPreventLidSleep) {
    ControllerHarness h;
    h.started();
    h.lidSleep->complete(true);  // the restore at launch
    h.click();
    h.click();
    h.lidSleep->complete(true);  // prevention in force
    h.click();                   // off: the restore command is in flight
    h.click();                   // keep awake
    ASSERT_EQ(h.mode(), Mode::keepAwake);
    ASSERT_EQ(h.lidSleep->pending.size(), 1u);
    h.thermal->overheating = true;
    h.alerts->whileShown = [&](const platform::Alert&) { h.lidSleep->complete(true); };

    h.click();  // closed-lid refused: too hot

    EXPECT_THAT(h.alerts->titles(), ElementsAre(kTooHot));
    EXPECT_THAT(h.lidSleep->commands, ElementsAre("disable", "enable", "disable"));
    EXPECT_FALSE(h.controller->lidSleepCommandInFlight());
    EXPECT_FALSE(h.lidSleep->enabled);
    h.alerts->whileShown = nullptr;
    expectConsistent(h, Mode::keepAwake, false);
}

// The administrator prompt keeps the event loop running as an alert does; what arrives while
// it is open acts only once the step is done, against the decided state.
TEST(ModalAlertTest, ClicksAndTimersDuringTheAdministratorPromptWaitForTheStep) {
    ControllerHarness h;
    h.lidSleep->installed = false;
    h.started();
    h.click();
    h.send(selectors::kKeepAwakeForPreset, 300.0);
    h.lidSleep->whileInstalling = [&] {
        h.queue->advance(301);  // the timed keep-awake's deadline passes
        h.click();
        EXPECT_EQ(h.mode(), Mode::keepAwakeClosedLid) << "the decision is not overtaken";
        EXPECT_TRUE(h.lidSleep->commands.empty());
    };

    h.click();  // into closed-lid: the warning, answered, then the prompt

    h.lidSleep->whileInstalling = nullptr;
    EXPECT_THAT(h.alerts->titles(), ElementsAre(kWarning));
    EXPECT_TRUE(h.state().lidSleepInstalled);
    // The click then moved on from the closed-lid mode; the late deadline changed nothing.
    expectConsistent(h, Mode::off, false);
}

TEST(ModalAlertTest, AClickDuringTheWarningCountsFromTheAnsweredMode) {
    ControllerHarness h;
    h.lidSleep->installed = false;
    h.started();
    h.click();
    h.alerts->responses = {kCancel, kCancel};
    int shown = 0;
    h.alerts->whileShown = [&](const platform::Alert&) {
        if (++shown == 1) {
            h.click();
        }
    };

    h.click();

    // Cancel kept Keep Awake; the click then moved on from it, to the closed-lid mode again.
    EXPECT_THAT(h.alerts->titles(), ElementsAre(kWarning, kWarning));
    h.alerts->whileShown = nullptr;
    expectConsistent(h, Mode::keepAwake, false);
}

TEST(ModalAlertTest, MenuChoicesDuringAnAlertRunAfterwardsWithTheirOwnArgument) {
    ControllerHarness h;
    h.lidSleep->installed = false;
    h.started();
    h.click();
    h.alerts->responses = {kCancel};
    h.alerts->whileShown = [&](const platform::Alert&) {
        h.send(selectors::kKeepAwakeForPreset, 900.0);  // the item is gone once the call returns
        EXPECT_FALSE(h.controller->keepAwakeUntil().has_value()) << "waits for the answer";
    };

    h.click();

    ASSERT_TRUE(h.controller->keepAwakeUntil().has_value());
    EXPECT_EQ(*h.controller->keepAwakeUntil(), h.queue->now() + platform::Seconds(900));
    h.alerts->whileShown = nullptr;
    expectConsistent(h, Mode::keepAwake, true);
}

TEST(ModalAlertTest, ATrayAskingForTheMenuDuringAnAlertGetsTheModeInForceAndOpensNothing) {
    ControllerHarness h;
    h.lidSleep->installed = false;
    h.started();
    h.click();
    h.alerts->responses = {kCancel};
    std::optional<platform::Menu> asked;
    h.alerts->whileShown = [&](const platform::Alert&) { asked = h.controller->currentMenu(); };

    h.click();  // into closed-lid: the warning, cancelled

    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->items.front().title, "Keep Awake");
    // Nothing waited behind the alert to open a menu once it was answered.
    EXPECT_TRUE(h.item().openedMenus.empty());
    h.alerts->whileShown = nullptr;
    expectConsistent(h, Mode::keepAwake, false);
}

}  // namespace
}  // namespace wakecup
