// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/TrayGestures.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFile>

namespace wakecup::linux_backend {

// Asks the bus for the process id behind the status-notifier watcher's name, then compares that
// process's command name in /proc with gnome-shell. Without a bus interface, a process id or a
// readable file the answer is false.
bool statusNotifierHostOpensMenuOnClick(const QDBusConnection& bus) {
    auto* daemon = bus.interface();
    if (daemon == nullptr) {
        return false;
    }
    const QDBusReply<uint> pid =
        daemon->servicePid(QStringLiteral("org.kde.StatusNotifierWatcher"));
    if (!pid.isValid() || pid.value() == 0) {
        return false;
    }
    QFile name(QStringLiteral("/proc/%1/comm").arg(pid.value()));
    if (!name.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The kernel keeps the first 15 bytes of the name.
    return name.readAll().trimmed() == "gnome-shell";
}

}  // namespace wakecup::linux_backend
