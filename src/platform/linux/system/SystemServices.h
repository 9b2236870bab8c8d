// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/AdminShell.h"
#include "platform/DisplayList.h"
#include "platform/IdleSleepLock.h"
#include "platform/LidSensor.h"
#include "platform/LidSwitch.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/ThermalState.h"
#include "platform/ToolPaths.h"
#include "platform/UserActivity.h"
#include "platform/UserNotifications.h"

namespace wakecup::linux_backend {

// The system services of the Linux back end, ready to hand to the application.
struct SystemServices {
    std::shared_ptr<platform::IdleSleepLock> idleSleepLock;
    std::shared_ptr<platform::UserActivity> userActivity;
    std::shared_ptr<platform::LidSensor> lidSensor;
    std::shared_ptr<platform::DisplayList> displayList;
    std::shared_ptr<platform::ThermalStateSource> thermalState;
    std::shared_ptr<platform::AdminShell> adminShell;
    std::shared_ptr<platform::UserNotifications> userNotifications;
    platform::ToolPaths toolPaths;          // linuxToolPaths(<install prefix>)
    platform::LidSwitchServices lidSwitch;  // logind, and the desktops' lid levers
};

// Where the lid helper is installed; the sudoers rule names it, never a build-tree copy.
std::string installedHelperPath();

// Main thread, after the Qt application object exists. Uses the session and system buses, sysfs
// and the installed helper. When the application object is a QGuiApplication, it also starts
// posting `notification::screenParametersDidChange` to `notificationCenter` whenever a screen is
// added, removed or reconfigured (the observer is a child of the application object).
// The helper to use: `configured` (this build's install location) when something is there,
// else the Debian package's, when that one is; else `configured`, so messages name it.
std::string chooseHelperPath(const std::string& configured, const std::string& packaged);

// A lever for each desktop power manager that can hold the lid, for user `uid` whose settings
// live in `configDirectory`.
std::vector<std::shared_ptr<platform::LidSwitchLever>> makeLidLevers(
    uid_t uid, const std::filesystem::path& configDirectory);

SystemServices makeSystemServices(
    const std::shared_ptr<platform::MainQueue>& mainQueue,
    const std::shared_ptr<platform::NotificationCenter>& notificationCenter);

// For the way out, after the stop sequence: lock releases are sent without waiting, so wait
// (briefly, on the bus daemons alone) until what is queued on the session and system buses has
// left.
void flushBuses();

}  // namespace wakecup::linux_backend
