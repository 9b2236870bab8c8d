// SPDX-License-Identifier: MIT
#include "platform/linux/system/SystemServices.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include "platform/linux/system/DBusPowerManagement.h"
#include "platform/linux/system/DesktopNotifications.h"
#include "platform/linux/system/GSettingsLidLever.h"
#include "platform/linux/system/GnomeLidLever.h"
#include "platform/linux/system/LogindLidSwitch.h"
#include "platform/linux/system/PkexecAdminShell.h"
#include "platform/linux/system/Plasma5LidLever.h"
#include "platform/linux/system/Plasma6LidLever.h"
#include "platform/linux/system/ScreenChangeNotifier.h"
#include "platform/linux/system/SysfsDisplayList.h"
#include "platform/linux/system/SysfsThermalState.h"
#include "platform/linux/system/UPowerLidSensor.h"
#include "platform/linux/system/XfconfLidLever.h"

#ifndef WAKECUP_INSTALL_PREFIX
#error "WAKECUP_INSTALL_PREFIX must name the installation prefix"
#endif
#ifndef WAKECUP_HELPER_PATH
#error "WAKECUP_HELPER_PATH must name the installed helper"
#endif

namespace wakecup::linux_backend {
namespace {

// Builds the Linux services and connects them to each other. makeSystemServices() takes Qt's
// shared session and system bus connections, hands them to the services that talk over D-Bus,
// fills in the tool paths with the helper picked by chooseHelperPath(), adds the levers from
// makeLidLevers() and starts the screen observer. flushBuses() belongs at the other end of the run
// and works on the same two connections.
constexpr const char* kPackagedHelperPath = "/usr/libexec/wakecup/wakecup-lid";

}  // namespace

// Only presence is tested, not whether the file can be run. lstat() does not follow links, so even
// a dangling symlink counts as present, and any lstat() failure counts as absent.
std::string chooseHelperPath(const std::string& configured, const std::string& packaged) {
    struct stat info{};
    // The packaged path wins in one case only: nothing at `configured` and something at
    // `packaged`. With both present or both absent, the result is `configured`.
    if (::lstat(configured.c_str(), &info) == 0 || ::lstat(packaged.c_str(), &info) != 0) {
        return configured;
    }
    return packaged;
}

// The root-owned installed helper, never a build-tree copy: the sudoers rule names it.
std::string installedHelperPath() {
    return chooseHelperPath(WAKECUP_HELPER_PATH, kPackagedHelperPath);
}

// Every lever is built whatever desktop is running; nothing is chosen here. GSettingsLidLever
// serves two desktops, told apart by the configuration it is given.
std::vector<std::shared_ptr<platform::LidSwitchLever>> makeLidLevers(
    uid_t uid, const std::filesystem::path& configDirectory) {
    return {
        std::make_shared<XfconfLidLever>(XfconfLidLever::defaultRecordFile(), uid),
        std::make_shared<Plasma5LidLever>(Plasma5LidLever::defaultRecordFile(), configDirectory,
                                          uid),
        std::make_shared<Plasma6LidLever>(Plasma6LidLever::defaultRecordFile(), configDirectory,
                                          uid),
        std::make_shared<GnomeLidLever>(uid),
        std::make_shared<GSettingsLidLever>(GSettingsLidLever::mate(), uid),
        std::make_shared<GSettingsLidLever>(GSettingsLidLever::cinnamon(), uid),
    };
}

// The application object must exist by now, since the screen observer is parented to it and would
// otherwise have no owner.
SystemServices makeSystemServices(
    const std::shared_ptr<platform::MainQueue>& /*mainQueue*/,
    const std::shared_ptr<platform::NotificationCenter>& notificationCenter) {
    auto session = QDBusConnection::sessionBus();
    auto system = QDBusConnection::systemBus();

    SystemServices services;
    // One object fills both the idle lock and the user activity roles, so it lives until both
    // pointers are gone.
    auto power =
        std::make_shared<DBusPowerManagement>(session, system, posix::sessionTypeFromEnvironment());
    services.idleSleepLock = power;
    services.userActivity = power;
    services.lidSensor = std::make_shared<UPowerLidSensor>(system);
    services.displayList = std::make_shared<SysfsDisplayList>();
    services.thermalState = std::make_shared<SysfsThermalState>("/", notificationCenter);
    services.adminShell = std::make_shared<PkexecAdminShell>();
    services.userNotifications = std::make_shared<DesktopNotifications>(session);
    services.toolPaths = platform::linuxToolPaths(WAKECUP_INSTALL_PREFIX);
    // This has to follow the assignment of the whole toolPaths struct, which would overwrite it.
    services.toolPaths.lidHelper = installedHelperPath();
    services.lidSwitch.state = std::make_shared<LogindLidSwitch>();
    services.lidSwitch.levers = makeLidLevers(::getuid(), userConfigDirectory());

    // Owned by the application object, which outlives every observer of the centre.
    new ScreenChangeNotifier(notificationCenter, QCoreApplication::instance());
    return services;
}

// Each bus may block for up to 500 ms, so the worst case is about one second. The replies are
// ignored: a timeout just ends the wait, with no sign to the caller that messages may remain.
void flushBuses() {
    constexpr int kFlushTimeoutMs = 500;
    // Qt returns the same shared connections the services were given, so this call queues behind
    // their messages; a newly opened connection would prove nothing about them.
    for (const auto& bus : {QDBusConnection::sessionBus(), QDBusConnection::systemBus()}) {
        // A bus that was never reached or has dropped has no daemon to answer.
        if (!bus.isConnected()) {
            continue;
        }
        // A connection sends in order: once the daemon has answered, everything before is out.
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("GetId")),
                 QDBus::Block, kFlushTimeoutMs);
    }
}

}  // namespace wakecup::linux_backend
