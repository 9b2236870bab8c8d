// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/AdminShell.h"
#include "platform/DisplayList.h"
#include "platform/FileSystem.h"
#include "platform/IdleSleepLock.h"
#include "platform/LidSensor.h"
#include "platform/LidSwitch.h"
#include "platform/ThermalState.h"
#include "platform/ToolPaths.h"
#include "platform/UserActivity.h"
#include "wakecup/SleepToggleController.h"

namespace wakecup {

// Everything the application is assembled from; the back end fills it in.
struct AppPlatform {
    std::shared_ptr<platform::MainQueue> mainQueue;
    std::shared_ptr<platform::NotificationCenter> notificationCenter;
    std::shared_ptr<platform::IdleSleepLock> idleSleepLock;
    std::shared_ptr<platform::UserActivity> userActivity;
    platform::ToolPaths toolPaths;
    std::shared_ptr<platform::FileSystem> fileSystem;
    std::shared_ptr<platform::AdminShell> adminShell;
    // logind's lid settings and the desktops' own lid levers, for the closed-lid mode.
    platform::LidSwitchServices lidSwitch;
    std::shared_ptr<platform::ThermalStateSource> thermalState;
    // Builds the update service; it may start the update framework at once.
    std::function<std::shared_ptr<SoftwareUpdateChecking>()> makeSoftwareUpdates;
    std::shared_ptr<platform::LidSensor> lidSensor;
    std::shared_ptr<platform::DisplayList> displayList;
    std::shared_ptr<platform::Defaults> defaults;
    std::shared_ptr<platform::AlertPresenter> alerts;
    std::shared_ptr<platform::UserNotifications> userNotifications;
    std::shared_ptr<platform::StatusBar> statusBar;
    std::shared_ptr<platform::Application> application;
    // The texts that name the machine and its tools.
    Wording wording = Wording::macOS();
    // Reads the process environment.
    std::function<std::optional<std::string>(const std::string& name)> environment;
};

// Builds the services and the controller, starts the controller once launching has finished and
// stops it at termination.
class AppDelegate {
  public:
    // The display-sleep delay after the lid closes, in seconds.
    static constexpr double kDisplaySleepDelay = 1.5;

    explicit AppDelegate(AppPlatform platform);

    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    const std::shared_ptr<SleepToggleController>& sleepToggle() const { return sleepToggle_; }
    bool didStartSleepToggle() const { return didStartSleepToggle_; }

  private:
    // Inside a test host the controller is never started.
    bool isRunningTests() const;

    AppPlatform platform_;
    std::shared_ptr<SleepToggleController> sleepToggle_;
    bool didStartSleepToggle_ = false;
};

}  // namespace wakecup
