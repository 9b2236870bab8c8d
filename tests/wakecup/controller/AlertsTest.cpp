#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "wakecup/KeepAwakeAlerts.h"

namespace wakecup {
namespace {

using platform::AlertStyle;

struct AlertCase {
    platform::Alert (*make)();
    AlertStyle style;
    const char* title;
    const char* text;
};

TEST(AlertsTest, EachAlertHasItsExactTextsStyleAndSingleOkButton) {
    const AlertCase cases[] = {
        {alerts::assertionError, AlertStyle::warning, "Could not keep this Mac awake",
         "wakecup could not create a macOS power assertion."},
        {alerts::thermalStateError, AlertStyle::warning, "Mac is too hot for closed-lid Keep Awake",
         "wakecup did not enable lid-close prevention because macOS reports a serious thermal "
         "state. Try again "
         "after the Mac cools down."},
        {alerts::installError, AlertStyle::warning, "Could not set up lid-close prevention",
         "wakecup needs administrator access to prevent sleep when the lid is closed. Please try "
         "again and enter "
         "your password when prompted."},
        {alerts::lidSleepEnableError, AlertStyle::warning, "Could not prevent lid-close sleep",
         "wakecup could not run pmset successfully. Keep Awake is still on, but closing the lid "
         "may put this Mac "
         "to sleep."},
        {alerts::lidSleepDisableError, AlertStyle::critical, "Could not restore lid-close sleep",
         "wakecup could not run pmset successfully. To restore normal lid behavior, run: sudo "
         "pmset -a "
         "disablesleep 0"},
    };
    for (const auto& c : cases) {
        const auto alert = c.make();
        EXPECT_EQ(alert.style, c.style) << c.title;
        EXPECT_EQ(alert.messageText, c.title);
        EXPECT_EQ(alert.informativeText, c.text);
        EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"}) << c.title;
        EXPECT_FALSE(alert.accessoryWidth.has_value()) << c.title;
    }
}

TEST(AlertsTest, ThermalWarningAsksWithEnableFirstAndIsWidened) {
    const auto alert = alerts::thermalWarning();
    EXPECT_EQ(alert.style, AlertStyle::warning);
    EXPECT_EQ(alert.messageText, "Keep Awake with the lid closed?");
    EXPECT_EQ(alert.informativeText,
              "Running your Mac with the lid closed can cause it to overheat, especially under "
              "heavy load.\n\n"
              "wakecup will monitor your Mac's temperature and automatically turn off Keep Awake "
              "if it gets too "
              "hot.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Enable", "Cancel"}));
    EXPECT_EQ(alert.accessoryWidth, 380.0);
}

TEST(AlertsTest, EveryNotificationGetsAFreshStandardUuid) {
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> identifiers;
    for (int i = 0; i < 50; ++i) {
        const auto request = alerts::notification("t", "b");
        EXPECT_TRUE(std::regex_match(request.identifier, uuid)) << request.identifier;
        identifiers.insert(request.identifier);
        EXPECT_EQ(request.title, "t");
        EXPECT_EQ(request.body, "b");
    }
    EXPECT_EQ(identifiers.size(), 50u);
}

}  // namespace
}  // namespace wakecup
