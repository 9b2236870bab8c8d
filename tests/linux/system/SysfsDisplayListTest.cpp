// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "platform/linux/system/SysfsDisplayList.h"
#include "support/ScratchDirectory.h"
#include "wakecup/lid/DisplaySleeper.h"

namespace wakecup::linux_backend {
namespace {

using wakecup::testing::ScratchDirectory;

// Builds a made-up sysfs tree under a scratch root and points the list at it. gtest constructs the
// fixture anew for each test, so connectors written by one test do not reach the next.
class SysfsDisplayListTest : public ::testing::Test {
  protected:
    // Writes both attributes with the newline that sysfs puts after a value, so the list has to
    // trim it. Calling it again for the same name stands for a plug, an unplug or a switch-off.
    void connector(const std::string& name, const std::string& status, const std::string& enabled) {
        root.write("sys/class/drm/" + name + "/status", status + "\n");
        root.write("sys/class/drm/" + name + "/enabled", enabled + "\n");
    }
    // Renders each display as its identifier plus ":builtin" for a panel, in the order listed.
    // Comparing two results therefore checks identifiers, order and kind at once.
    std::vector<std::string> onlineTypes(SysfsDisplayList& list) {
        std::array<platform::DisplayID, platform::kMaxOnlineDisplays> ids{};
        // Starts at a value the list must overwrite, since the loop below trusts it.
        std::uint32_t count = 99;
        EXPECT_EQ(list.onlineDisplayList(ids, count), platform::kDisplaySuccess);
        std::vector<std::string> result;
        for (std::uint32_t i = 0; i < count; ++i) {
            result.push_back(std::to_string(ids[i]) + (list.isBuiltin(ids[i]) ? ":builtin" : ""));
        }
        return result;
    }
    ScratchDirectory root;
};

TEST(SysfsDisplayListNames, ConnectorTypeOfEntryNames) {
    // The type is what stands between "cardN-" and the last "-N", so hyphens inside it survive:
    // card0-HDMI-A-1 gives HDMI-A. Both numbers must be there and be digits, otherwise the result
    // is empty.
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
    // The match is exact and case-sensitive: "edp" is external although "eDP" is built in.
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
    // Has the same status and enabled values as card0-DP-2, which is listed, so only its type can
    // keep it out.
    connector("card0-Writeback-1", "unknown", "enabled");
    // Entries beside the connectors in the same directory, which must not be taken for displays.
    root.write("sys/class/drm/version", "drm 1.1.0\n");
    root.write("sys/class/drm/renderD128/dev", "226:128\n");
    SysfsDisplayList list(root.string());

    std::array<platform::DisplayID, platform::kMaxOnlineDisplays> ids{};
    std::uint32_t count = 0;
    ASSERT_EQ(list.onlineDisplayList(ids, count), platform::kDisplaySuccess);
    ASSERT_EQ(count, 3u);
    // Byte order puts uppercase before lowercase, which is why eDP comes last.
    std::vector<bool> builtin;
    for (std::uint32_t i = 0; i < count; ++i) {
        builtin.push_back(list.isBuiltin(ids[i]));
    }
    // Sorted by name: card0-DP-2, card0-HDMI-A-1, card0-eDP-1.
    EXPECT_EQ(builtin, (std::vector<bool>{false, false, true}));
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    // Identifiers outside the listing are answered with false rather than treated as an error.
    EXPECT_FALSE(list.isBuiltin(0));
    EXPECT_FALSE(list.isBuiltin(999));
}

TEST_F(SysfsDisplayListTest, IdentifiersStayStableAcrossListings) {
    connector("card0-eDP-1", "connected", "enabled");
    connector("card0-HDMI-A-1", "connected", "enabled");
    // One list object serves all three listings, because the identifiers have to survive within it
    // while a connector goes and comes back.
    SysfsDisplayList list(root.string());
    const auto first = onlineTypes(list);
    connector("card0-HDMI-A-1", "disconnected", "disabled");
    const auto unplugged = onlineTypes(list);
    connector("card0-HDMI-A-1", "connected", "enabled");
    // The strings contain the identifiers, so a replugged HDMI connector with a new number would
    // fail here.
    EXPECT_EQ(onlineTypes(list), first);
    EXPECT_EQ(unplugged.size(), 1u);
}

TEST_F(SysfsDisplayListTest, ShortBufferGetsTheFirstDisplaysOnly) {
    connector("card0-DP-1", "connected", "enabled");
    connector("card0-DP-2", "connected", "enabled");
    connector("card0-DP-3", "connected", "enabled");
    SysfsDisplayList list(root.string());
    // Room for two of the three connected displays: the call still succeeds, and the count is what
    // was stored, not what exists.
    std::array<platform::DisplayID, 2> ids{};
    std::uint32_t count = 0;
    ASSERT_EQ(list.onlineDisplayList(ids, count), platform::kDisplaySuccess);
    EXPECT_EQ(count, 2u);
}

TEST_F(SysfsDisplayListTest, MissingDrmDirectoryIsAFailureAndNoExternalDisplay) {
    SysfsDisplayList list(root.string());
    std::array<platform::DisplayID, 4> ids{};
    // A nonzero start shows that a failed listing resets the count, so a caller that ignores the
    // result sees no displays.
    std::uint32_t count = 7;
    EXPECT_EQ(list.onlineDisplayList(ids, count), platform::kDisplayFailure);
    EXPECT_EQ(count, 0u);
}

TEST_F(SysfsDisplayListTest, ExternalDisplayAsTheDisplaySleeperSeesIt) {
    auto list = std::make_shared<SysfsDisplayList>(root.string());
    // The same sleeper is asked after every change to the tree, so its answer must come from a new
    // listing each time and not from a remembered one.
    DisplaySleeper sleeper("/bin/false", list, nullptr);
    connector("card0-eDP-1", "connected", "enabled");
    EXPECT_FALSE(sleeper.hasExternalDisplay());
    connector("card0-HDMI-A-1", "connected", "enabled");
    EXPECT_TRUE(sleeper.hasExternalDisplay());
    // Lid closed with only the external display on: the panel's connector is switched off.
    connector("card0-eDP-1", "connected", "disabled");
    EXPECT_TRUE(sleeper.hasExternalDisplay());
    // Now neither connector is online: the panel is disabled and the HDMI one is unplugged.
    connector("card0-HDMI-A-1", "disconnected", "disabled");
    EXPECT_FALSE(sleeper.hasExternalDisplay());
}

}  // namespace
}  // namespace wakecup::linux_backend
