// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <map>

#include "support/FakeAdminShell.h"
#include "support/FakeDisplayList.h"
#include "support/FakeFileSystem.h"
#include "support/FakeLidSensor.h"
#include "support/FakeThermalState.h"
#include "support/Fakes.h"
#include "support/ManualMainQueue.h"
#include "wakecup/AppDelegate.h"

namespace wakecup {
namespace {

using namespace wakecup::testing;

// Supplies an AppDelegate with fakes in place of the platform. The fakes kept as members are the
// same instances that platform() hands over, so a test can drive them or read what the delegate
// did to them; the others are made inside platform() and are out of a test's reach. Two of the
// callbacks handed over capture this fixture, so it has to outlive the delegate: declare it first,
// as each test does.
struct AppFixture {
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<FakeIdleSleepLock> power = std::make_shared<FakeIdleSleepLock>();
    std::shared_ptr<FakeUserNotifications> notifications =
        std::make_shared<FakeUserNotifications>();
    std::shared_ptr<FakeStatusBar> statusBar = std::make_shared<FakeStatusBar>();
    std::shared_ptr<FakeApplication> application = std::make_shared<FakeApplication>();
    std::shared_ptr<FakeAlertPresenter> alerts = std::make_shared<FakeAlertPresenter>();
    std::shared_ptr<FakeThermalState> thermal = std::make_shared<FakeThermalState>();
    std::map<std::string, std::string> environment;
    int updateServicesBuilt = 0;

    AppPlatform platform() {
        AppPlatform p;
        p.mainQueue = queue;
        p.notificationCenter = std::make_shared<platform::NotificationCenter>();
        p.idleSleepLock = power;
        p.userActivity = std::make_shared<FakeUserActivity>();
        p.toolPaths = platform::linuxToolPaths("/nonexistent");
        p.fileSystem = std::make_shared<FakeFileSystem>();  // no rule installed
        p.adminShell = std::make_shared<FakeAdminShell>();
        p.thermalState = thermal;
        // Update services are passed as a factory, not an object, so the count shows how often the
        // delegate asked for one.
        p.makeSoftwareUpdates = [this] {
            ++updateServicesBuilt;
            return std::make_shared<FakeSoftwareUpdates>();
        };
        p.lidSensor = std::make_shared<FakeLidSensor>();
        p.displayList = std::make_shared<FakeDisplayList>();
        p.defaults = std::make_shared<FakeDefaults>();
        p.alerts = alerts;
        p.userNotifications = notifications;
        p.statusBar = statusBar;
        p.application = application;
        // The map is searched at each call, not copied, so a variable set after platform() is
        // still seen. A missing name gives nullopt, which keeps "not set" apart from "set to an
        // empty value".
        p.environment = [this](const std::string& name) -> std::optional<std::string> {
            auto it = environment.find(name);
            return it == environment.end() ? std::nullopt : std::optional(it->second);
        };
        return p;
    }
};

TEST(AppDelegateTest, ConstructionBuildsEverythingAndStartsNothing) {
    AppFixture f;
    AppDelegate delegate(f.platform());
    // The factory has run once by the end of the constructor, while the status bar below is still
    // untouched: building and starting are separate steps, and the second waits for
    // applicationDidFinishLaunching().
    EXPECT_EQ(f.updateServicesBuilt, 1);
    EXPECT_EQ(f.statusBar->last, nullptr);
    EXPECT_FALSE(delegate.didStartSleepToggle());
}

TEST(AppDelegateTest, ANormalLaunchAsksForNotificationsAndStarts) {
    AppFixture f;
    AppDelegate delegate(f.platform());
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(f.notifications->permissionRequests, 1);
    ASSERT_NE(f.statusBar->last, nullptr);
    EXPECT_TRUE(delegate.didStartSleepToggle());

    // Thermal watching follows the mode, not the launch: it is off here, on once cycleMode() has
    // turned Keep Awake on, and off again after termination.
    EXPECT_FALSE(f.thermal->watching) << "nothing to cut off while off";

    // Quitting while awake gives the assertion back before the process ends.
    delegate.sleepToggle()->cycleMode();
    EXPECT_TRUE(f.thermal->watching);
    EXPECT_EQ(f.power->acquires, std::vector<std::string>{"wakecup is keeping this Mac awake"});
    delegate.applicationWillTerminate();
    // One release matches the one acquire above, so termination neither leaves the lock held nor
    // gives it back twice.
    EXPECT_EQ(f.power->releases, 1);
    EXPECT_FALSE(f.thermal->watching);
    EXPECT_EQ(delegate.sleepToggle()->state().mode, SleepState::Mode::off);
}

TEST(AppDelegateTest, ThePlatformsWordingReachesTheLockTheStatusItemAndTheAlerts) {
    AppFixture f;
    // The wording is changed on a local copy, which is then moved into the delegate, so the
    // changes have to come before the construction.
    auto platform = f.platform();
    platform.wording.assertionReason = "kept awake by the cup";
    platform.wording.keepingAwake = "Cup holds it";
    platform.wording.assertionErrorTitle = "The cup let go";
    AppDelegate delegate(std::move(platform));
    delegate.applicationDidFinishLaunching();
    delegate.sleepToggle()->cycleMode();
    EXPECT_EQ(f.power->acquires, std::vector<std::string>{"kept awake by the cup"});
    EXPECT_EQ(f.statusBar->last->fakeButton()->toolTip, "Cup holds it");

    // The power manager loses the lock: Keep Awake ends with the same alert as a refused lock,
    // and nothing is given back that is no longer held.
    ASSERT_TRUE(f.power->onLost);
    // Plays the system taking the lock away. The mode has to drop to off by itself, with no call
    // to the controller in between.
    f.power->lose();
    EXPECT_EQ(delegate.sleepToggle()->state().mode, SleepState::Mode::off);
    EXPECT_EQ(f.alerts->titles(), std::vector<std::string>{"The cup let go"});
    EXPECT_EQ(f.power->releases, 0);
    delegate.applicationWillTerminate();
    // Checked a second time because termination gives back a held lock; after a loss there is
    // none, so the count stays at 0.
    EXPECT_EQ(f.power->releases, 0);
}

TEST(AppDelegateTest, InsideATestHostNothingStarts) {
    AppFixture f;
    f.environment["XCTestConfigurationFilePath"] = "";  // present, whatever its value
    AppDelegate delegate(f.platform());
    delegate.applicationDidFinishLaunching();
    // The launch call returns having asked for no permission and made no status item, the two
    // visible effects a normal launch has.
    EXPECT_EQ(f.notifications->permissionRequests, 0);
    EXPECT_EQ(f.statusBar->last, nullptr);
    EXPECT_FALSE(delegate.didStartSleepToggle());
    delegate.applicationWillTerminate();  // harmless: the controller was never started
}

}  // namespace
}  // namespace wakecup
