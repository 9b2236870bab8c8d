// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "wakecup/KeepAwakeAlerts.h"

namespace wakecup {
namespace {

using platform::AlertStyle;

// The texts that name the machine come from the platform's wording (checked on their own); the
// rest are the same everywhere.
TEST(AlertsTest, EachAlertHasItsStyleTextsAndSingleOkButton) {
    const auto w = Wording::macOS();
    struct Case {
        platform::Alert alert;
        AlertStyle style;
        std::string title;
        std::string text;
    };
    // Each row pairs a built alert with the parts expected of it. Where the builder takes the
    // wording, the expected text is read from the same `w`, so a row shows that the right field
    // lands in the right place, not what the field says. A literal is a text the builder supplies
    // itself.
    const Case cases[] = {
        {alerts::assertionError(w), AlertStyle::warning, w.assertionErrorTitle,
         w.assertionErrorText},
        {alerts::thermalStateError(w), AlertStyle::warning, w.thermalStateErrorTitle,
         w.thermalStateErrorText},
        {alerts::installError(), AlertStyle::warning, "Could not set up lid-close prevention",
         "wakecup needs administrator access to prevent sleep when the lid is closed. Please try "
         "again and enter your password when prompted."},
        {alerts::lidSleepEnableError(w), AlertStyle::warning, "Could not prevent lid-close sleep",
         w.lidSleepEnableErrorText},
        {alerts::lidSleepDisableError(w), AlertStyle::critical, "Could not restore lid-close sleep",
         w.lidSleepDisableErrorText},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.alert.style, c.style) << c.title;
        EXPECT_EQ(c.alert.messageText, c.title);
        EXPECT_EQ(c.alert.informativeText, c.text);
        // The whole vector is compared, so an extra button, another label or a response other than
        // accept fails as well.
        EXPECT_EQ(c.alert.buttons,
                  (std::vector<platform::AlertButton>{{"OK", platform::AlertResponse::accept}}))
            << c.title;
        EXPECT_FALSE(c.alert.accessoryWidth.has_value()) << c.title;
    }
}

TEST(AlertsTest, ThermalWarningAsksWithEnableFirstAndIsWidened) {
    const auto w = Wording::macOS();
    const auto alert = alerts::thermalWarning(w);
    EXPECT_EQ(alert.style, AlertStyle::warning);
    EXPECT_EQ(alert.messageText, "Keep Awake with the lid closed?");
    EXPECT_EQ(alert.informativeText, w.thermalWarningText);
    // Vector equality is by position: Enable must come first and answer accept, Cancel second and
    // answer cancel.
    EXPECT_EQ(alert.buttons,
              (std::vector<platform::AlertButton>{{"Enable", platform::AlertResponse::accept},
                                                  {"Cancel", platform::AlertResponse::cancel}}));
    EXPECT_EQ(alert.accessoryWidth, 380.0);
}

TEST(AlertsTest, EveryNotificationGetsAFreshStandardUuid) {
    // The fixed 4 opens the third group and one of 8, 9, A or B the fourth, which marks a random
    // (version 4) UUID. Only upper-case digits pass, and regex_match needs the whole identifier to
    // fit.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> identifiers;
    for (int i = 0; i < 50; ++i) {
        const auto request = alerts::notification("t", "b");
        EXPECT_TRUE(std::regex_match(request.identifier, uuid)) << request.identifier;
        identifiers.insert(request.identifier);
        EXPECT_EQ(request.title, "t");
        EXPECT_EQ(request.body, "b");
    }
    // The set drops duplicates, so 50 entries after 50 rounds means no identifier came twice.
    EXPECT_EQ(identifiers.size(), 50u);
}

}  // namespace
}  // namespace wakecup
