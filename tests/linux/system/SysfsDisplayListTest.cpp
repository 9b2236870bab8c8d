// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>

#include "platform/linux/system/SysfsDisplayList.h"
#include "support/ScratchDirectory.h"
#include "wakecup/lid/DisplaySleeper.h"

namespace wakecup::linux_backend {
namespace {

using wakecup::testing::ScratchDirectory;

// Checks which displays are derived from DRM connector entries, using a made-up sysfs tree under a
// scratch directory in place of the real /sys. connector() writes the two files a connector is
// judged by, the list under test gets the scratch root, and online() flattens its answer into
// strings that can be compared whole. Some tests rewrite a connector and ask the same list again,
// so it has to read the files on each query. Name parsing is checked apart from this, through
// static functions that need no files.
class SysfsDisplayListTest : public ::testing::Test {
  protected:
    void connector(const std::string& name, const std::string& status, const std::string& enabled) {
        root.write("sys/class/drm/" + name + "/status", status + "\n");
        root.write("sys/class/drm/" + name + "/enabled", enabled + "\n");
    }
    // A failed query is recorded as a test failure and then treated as an empty list, so the loop
    // never reads an empty optional.
    static std::vector<std::string> online(SysfsDisplayList& list) {
        const auto displays = list.onlineDisplays();
        EXPECT_TRUE(displays.has_value());
        std::vector<std::string> result;
        for (const auto& display : displays.value_or(std::vector<platform::OnlineDisplay>{})) {
            result.push_back(display.name + (display.builtIn ? ":builtin" : ""));
        }
        return result;
    }
    ScratchDirectory root;
};

TEST(SysfsDisplayListNames, ConnectorTypeOfEntryNames) {
    // The type is what stands between "card<digits>-" and the last "-<digits>", so a type may hold
    // a hyphen itself: card0-HDMI-A-1 gives HDMI-A. Names that do not fit give an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"card0-eDP-1", "eDP"},
        {"card0-HDMI-A-1", "HDMI-A"},
        {"card1-DVI-I-2", "DVI-I"},
        {"card0-LVDS-1", "LVDS"},
        {"card12-DP-3", "DP"},
        {"card0", ""},
        {"card0-", ""},
        {"card0-DP", ""},
        {"renderD128", ""},
        {"cardX-DP-1", ""},
        {"card0-DP-x", ""},
        {"version", ""},
        {"card0-Writeback-1", "Writeback"},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(SysfsDisplayList::connectorType(name), type) << name;
    }
    for (const char* builtin : {"eDP", "LVDS", "DSI", "DPI"}) {
        EXPECT_TRUE(SysfsDisplayList::isBuiltinType(builtin)) << builtin;
    }
    // "edp" shows that the match is case-sensitive.
    for (const char* external : {"HDMI-A", "DP", "DVI-I", "VGA", "Virtual", "edp", ""}) {
        EXPECT_FALSE(SysfsDisplayList::isBuiltinType(external)) << external;
    }
}

TEST_F(SysfsDisplayListTest, ListsConnectedAndUnknownEnabledConnectorsOnly) {
    connector("card0-eDP-1", "connected", "enabled");
    connector("card0-HDMI-A-1", "connected", "enabled");
    connector("card0-DP-1", "disconnected", "disabled");
    connector("card0-DP-2", "unknown", "enabled");     // some drivers cannot tell: still shown
    connector("card0-DP-3", "connected", "disabled");  // plugged in but switched off
    // Same state as card0-DP-2, which is listed, so only the Writeback type can keep this one out.
    connector("card0-Writeback-1", "unknown", "enabled");
    // Entries that are not connectors must be skipped without failing the whole query.
    root.write("sys/class/drm/version", "drm 1.1.0\n");
    root.write("sys/class/drm/renderD128/dev", "226:128\n");
    // Uppercase sorts before lowercase, which puts card0-eDP-1 last.
    SysfsDisplayList list(root.string());

    // Sorted by name.
    EXPECT_EQ(online(list),
              (std::vector<std::string>{"card0-DP-2", "card0-HDMI-A-1", "card0-eDP-1:builtin"}));
}

TEST_F(SysfsDisplayListTest, FollowsConnectorsAsTheyChange) {
    connector("card0-eDP-1", "connected", "enabled");
    connector("card0-HDMI-A-1", "connected", "enabled");
    SysfsDisplayList list(root.string());
    const auto first = online(list);
    connector("card0-HDMI-A-1", "disconnected", "disabled");
    EXPECT_EQ(online(list), std::vector<std::string>{"card0-eDP-1:builtin"});
    connector("card0-HDMI-A-1", "connected", "enabled");
    EXPECT_EQ(online(list), first);
}

TEST_F(SysfsDisplayListTest, MissingDrmDirectoryIsAFailureAndNoExternalDisplay) {
    SysfsDisplayList list(root.string());
    // An empty optional, not an empty list: a failed query stays distinct from having no displays.
    EXPECT_FALSE(list.onlineDisplays().has_value());
}

TEST_F(SysfsDisplayListTest, ExternalDisplayAsTheDisplaySleeperSeesIt) {
    auto list = std::make_shared<SysfsDisplayList>(root.string());
    // Built before any connector exists, so the answers below must come from queries made at call
    // time.
    DisplaySleeper sleeper("/bin/false", list, nullptr);
    connector("card0-eDP-1", "connected", "enabled");
    EXPECT_FALSE(sleeper.hasExternalDisplay());
    connector("card0-HDMI-A-1", "connected", "enabled");
    EXPECT_TRUE(sleeper.hasExternalDisplay());
    // Lid closed with only the external display on: the panel's connector is switched off.
    connector("card0-eDP-1", "connected", "disabled");
    EXPECT_TRUE(sleeper.hasExternalDisplay());
    connector("card0-HDMI-A-1", "disconnected", "disabled");
    EXPECT_FALSE(sleeper.hasExternalDisplay());
}

}  // namespace
}  // namespace wakecup::linux_backend
