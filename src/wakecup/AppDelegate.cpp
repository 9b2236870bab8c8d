// SPDX-License-Identifier: MIT
#include "wakecup/AppDelegate.h"

#include "wakecup/PowerAssertion.h"
#include "wakecup/lid/ClamshellMonitor.h"
#include "wakecup/lid/DisplaySleeper.h"
#include "wakecup/lid/LidSleepController.h"
#include "wakecup/lid/ThermalMonitor.h"

namespace wakecup {

AppDelegate::AppDelegate(AppPlatform platform) : platform_(std::move(platform)) {
    // Built in this order; nothing starts here except what the update service starts itself.
    auto powerAssertion = std::make_shared<PowerAssertion>(platform_.idleSleepLock);
    auto lidSleep = LidSleepController::create(
        platform_.toolPaths, platform_.fileSystem, platform_.adminShell, platform_.mainQueue,
        LidSleepController::kCommandTimeout, platform_.lidSwitch);
    auto thermalMonitor = std::make_shared<ThermalMonitor>(
        platform_.thermalState, platform_.notificationCenter, platform_.mainQueue);
    auto softwareUpdates = platform_.makeSoftwareUpdates();
    auto clamshell = std::make_shared<ClamshellMonitor>(platform_.lidSensor);
    auto displaySleeper = std::make_shared<DisplaySleeper>(
        platform_.toolPaths.lidHelper, platform_.displayList, platform_.userActivity);
    sleepToggle_ = SleepToggleController::create(
        std::move(powerAssertion), std::move(lidSleep), std::move(thermalMonitor),
        std::move(softwareUpdates), std::move(clamshell), std::move(displaySleeper),
        kDisplaySleepDelay, platform_.defaults,
        ControllerPlatform{platform_.mainQueue, platform_.notificationCenter, platform_.alerts,
                           platform_.userNotifications, platform_.statusBar, platform_.application,
                           platform_.wording});
}

void AppDelegate::applicationDidFinishLaunching() {
    // The application lives in the tray: it has no window, and closing one (an alert, the
    // settings panel) never ends it. The back end sets that up before the run loop starts.
    if (isRunningTests()) {
        return;
    }
    platform_.userNotifications->requestPermission();
    sleepToggle_->start();
    didStartSleepToggle_ = true;
}

void AppDelegate::applicationWillTerminate() {
    if (didStartSleepToggle_) {
        sleepToggle_->stop();
    }
}

// Only the variable's presence counts, so an empty value also means a test run. Without an
// environment reader the answer is false and the controller starts.
bool AppDelegate::isRunningTests() const {
    return platform_.environment &&
           platform_.environment("XCTestConfigurationFilePath").has_value();
}

}  // namespace wakecup
