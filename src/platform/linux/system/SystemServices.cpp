// SPDX-License-Identifier: MIT
#include "platform/linux/system/SystemServices.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include "platform/linux/system/DBusPowerManagement.h"
#include "platform/linux/system/DesktopNotifications.h"
#include "platform/linux/system/LogindLidSwitch.h"
#include "platform/linux/system/PkexecAdminShell.h"
#include "platform/linux/system/ScreenChangeNotifier.h"
#include "platform/linux/system/SysfsDisplayList.h"
#include "platform/linux/system/SysfsThermalState.h"
#include "platform/linux/system/UPowerRegistry.h"
#include "platform/linux/system/XfconfLidLever.h"

#ifndef WAKECUP_INSTALL_PREFIX
#error "WAKECUP_INSTALL_PREFIX must name the installation prefix"
#endif
#ifndef WAKECUP_HELPER_PATH
#error "WAKECUP_HELPER_PATH must name the installed helper"
#endif

namespace wakecup::linux_backend {
namespace {

constexpr const char* kPackagedHelperPath = "/usr/libexec/wakecup/pmset";

}  // namespace

std::string chooseHelperPath(const std::string& configured, const std::string& packaged) {
    struct stat info {};
    if (::lstat(configured.c_str(), &info) == 0 || ::lstat(packaged.c_str(), &info) != 0) {
        return configured;
    }
    return packaged;
}

// The root-owned installed helper, never a build-tree copy: the sudoers rule names it.
std::string installedHelperPath() {
    return chooseHelperPath(WAKECUP_HELPER_PATH, kPackagedHelperPath);
}

SystemServices makeSystemServices(
    const std::shared_ptr<platform::MainQueue>& /*mainQueue*/,
    const std::shared_ptr<platform::NotificationCenter>& notificationCenter) {
    auto session = QDBusConnection::sessionBus();
    auto system = QDBusConnection::systemBus();

    SystemServices services;
    services.powerManagement =
        std::make_shared<DBusPowerManagement>(session, system, posix::sessionTypeFromEnvironment());
    services.powerRegistry = std::make_shared<UPowerRegistry>(system);
    services.displayList = std::make_shared<SysfsDisplayList>();
    services.thermalState = std::make_shared<SysfsThermalState>("/", notificationCenter);
    services.adminShell = std::make_shared<PkexecAdminShell>();
    services.userNotifications = std::make_shared<DesktopNotifications>(session);
    services.toolPaths = platform::linuxToolPaths(WAKECUP_INSTALL_PREFIX);
    services.toolPaths.pmset = installedHelperPath();
    services.lidSwitch.state = std::make_shared<LogindLidSwitch>();
    services.lidSwitch.levers.push_back(
        std::make_shared<XfconfLidLever>(XfconfLidLever::defaultRecordFile(), ::getuid()));

    // Owned by the application object, which outlives every observer of the centre.
    new ScreenChangeNotifier(notificationCenter, QCoreApplication::instance());
    return services;
}

}  // namespace wakecup::linux_backend
