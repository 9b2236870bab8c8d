// SPDX-License-Identifier: MIT
#include "wakecup/updates/SparkleUpdateController.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/linux/settings/QtUrlParser.h"
#include "platform/linux/settings/UnavailableUpdater.h"
#include "wakecup/updates/UpdateFakes.h"

namespace wakecup {
namespace {

using testing::FakeBundle;
using testing::FakeUpdater;

// Tests how the update controller decides from the bundle's settings whether to create an updater,
// and how it passes commands on to it. A test fills in the settings first and then builds the
// controller, since the settings are read during construction. The factory handed to the
// controller counts its calls and makes a fake that writes to a shared record, so a test can tell
// an updater that was never made from one that was made but not asked.
class SparkleUpdateControllerTest : public ::testing::Test {
  protected:
    // Replaces the whole dictionary. The key is the same for all tests, so the feed URL alone
    // decides whether the settings are usable.
    void configure(const char* feedURL) {
        bundle.values = {{"SUFeedURL", feedURL},
                         {"SUPublicEDKey", "++++/wECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxw="}};
    }

    std::unique_ptr<SparkleUpdateController> makeController() {
        return std::make_unique<SparkleUpdateController>(bundle, parser, [this] {
            ++factoryCalls;
            auto made = std::make_unique<FakeUpdater>(record);
            // The controller owns the fake; this pointer only lets a test change its answers and
            // is valid only as long as the controller lives.
            updater = made.get();
            return made;
        });
    }

    FakeBundle bundle;
    linux_backend::QtUrlParser parser;
    // Lives in the fixture and not in the fake, so the counts can be read even when no updater was
    // made.
    FakeUpdater::Record record;
    FakeUpdater* updater = nullptr;
    int factoryCalls = 0;
};

TEST_F(SparkleUpdateControllerTest, UsableSettingsCreateAndStartTheUpdaterOnce) {
    configure("https://updates.example.com/appcast.xml");
    const auto controller = makeController();
    EXPECT_EQ(factoryCalls, 1);
    EXPECT_EQ(record.starts, 1);
    EXPECT_EQ(record.checks, 0);
}

// The answer may change at any time, so it must not be cached. Two questions lead to exactly two
// queries, which also shows that construction asks none.
TEST_F(SparkleUpdateControllerTest, AsksTheUpdaterAtTheMomentOfEachCall) {
    configure("https://updates.example.com/appcast.xml");
    const auto controller = makeController();
    ASSERT_NE(updater, nullptr);
    EXPECT_TRUE(controller->canCheckForUpdates());
    updater->canCheck = false;
    EXPECT_FALSE(controller->canCheckForUpdates());
    EXPECT_EQ(record.canCheckQueries, 2);
}

TEST_F(SparkleUpdateControllerTest, ForwardsEachCommand) {
    configure("https://updates.example.com/appcast.xml");
    const auto controller = makeController();
    controller->checkForUpdates();
    controller->checkForUpdates();
    EXPECT_EQ(record.checks, 2);
}

// Differs from the working setup only in http instead of https, and that alone keeps the factory
// from being called.
TEST_F(SparkleUpdateControllerTest, UnusableSettingsCreateNoUpdaterAndTheCommandDoesNothing) {
    configure("http://updates.example.com/appcast.xml");
    const auto controller = makeController();
    EXPECT_EQ(factoryCalls, 0);
    EXPECT_FALSE(controller->canCheckForUpdates());
    controller->checkForUpdates();
    EXPECT_EQ(record.starts, 0);
    EXPECT_EQ(record.checks, 0);
}

TEST_F(SparkleUpdateControllerTest, DecidesOnceAtConstruction) {
    const auto controller = makeController();  // empty Info dictionary
    configure("https://updates.example.com/appcast.xml");
    EXPECT_FALSE(controller->canCheckForUpdates());
    EXPECT_EQ(factoryCalls, 0);
    // Two lookups, as many as configure() has settings; reading them again in the later call would
    // have added more.
    EXPECT_EQ(bundle.lookups.size(), 2U);
}

// The settings are fine here, but the factory returns null, so the controller must check for a
// missing updater before each use.
TEST_F(SparkleUpdateControllerTest, AFactoryThatMakesNothingLeavesTheCommandDisabled) {
    configure("https://updates.example.com/appcast.xml");
    SparkleUpdateController controller(bundle, parser, [] { return nullptr; });
    EXPECT_FALSE(controller.canCheckForUpdates());
    controller.checkForUpdates();
}

// Good settings do not help when the updater itself refuses: the command stays disabled, and
// calling it anyway has to be harmless.
TEST_F(SparkleUpdateControllerTest, TheLinuxUpdaterNeverOffersACheck) {
    configure("https://updates.example.com/appcast.xml");
    SparkleUpdateController controller(
        bundle, parser, [] { return std::make_unique<linux_backend::UnavailableUpdater>(); });
    EXPECT_FALSE(controller.canCheckForUpdates());
    controller.checkForUpdates();
}

}  // namespace
}  // namespace wakecup
