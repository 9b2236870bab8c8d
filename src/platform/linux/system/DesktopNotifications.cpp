// SPDX-License-Identifier: MIT
#include "platform/linux/system/DesktopNotifications.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace wakecup::linux_backend {

DesktopNotifications::DesktopNotifications(QDBusConnection sessionBus)
    : bus_(std::move(sessionBus)) {}

void DesktopNotifications::requestAuthorization(platform::AuthorizationOption,
                                                std::function<void(bool granted)> completion) {
    if (completion) {
        completion(true);
    }
}

void DesktopNotifications::add(const platform::NotificationRequest& request) {
    if (!bus_.isConnected()) {
        return;
    }
    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                  QStringLiteral("/org/freedesktop/Notifications"),
                                                  QStringLiteral("org.freedesktop.Notifications"),
                                                  QStringLiteral("Notify"));
    message << QStringLiteral("wakecup") << 0u << QString() << QString::fromStdString(request.title)
            << QString::fromStdString(request.body) << QStringList() << QVariantMap() << -1;
    // Fire and forget: an error (no server) has nobody to go to.
    bus_.send(message);
}

}  // namespace wakecup::linux_backend
