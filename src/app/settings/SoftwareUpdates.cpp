// SPDX-License-Identifier: MIT
#include "app/settings/SoftwareUpdates.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <utility>

#include "platform/linux/updates/PackageKitUpdater.h"
#include "platform/linux/updates/QtUpdatePrompts.h"
#include "wakecup/updates/PackageManagerUpdates.h"

namespace wakecup::linux_backend {

std::shared_ptr<SoftwareUpdateChecking> makeSoftwareUpdates(std::function<void()> restart) {
    auto updater = std::make_unique<PackageKitUpdater>(
        QDBusConnection::systemBus(), QCoreApplication::applicationFilePath(),
        std::make_unique<QtUpdatePrompts>(), std::move(restart));
    return std::make_shared<PackageManagerUpdates>(std::move(updater));
}

bool startAfterExit(qint64 pid, const QString& program) {
    // The new instance must not meet this one (it would hand over to it and end), so it waits
    // for this process to be gone. Pid and program are arguments, never part of the script.
    const QString script =
        QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done; exec \"$2\"");
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                   {QStringLiteral("-c"), script, QStringLiteral("wakecup-restart"),
                                    QString::number(pid), program});
}

}  // namespace wakecup::linux_backend
