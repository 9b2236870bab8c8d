// SPDX-License-Identifier: MIT
#include "platform/linux/system/DesktopNotifications.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "platform/linux/ShownText.h"

namespace wakecup::linux_backend {

DesktopNotifications::DesktopNotifications(QDBusConnection sessionBus)
    : bus_(std::move(sessionBus)) {}

void DesktopNotifications::add(const platform::NotificationRequest& request) {
    if (!bus_.isConnected()) {
        return;
    }
    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                  QStringLiteral("/org/freedesktop/Notifications"),
                                                  QStringLiteral("org.freedesktop.Notifications"),
                                                  QStringLiteral("Notify"));
    // The app's icon, and its desktop entry so the server can name and group it.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("io.github.wakecup")}};
    message << QStringLiteral("wakecup") << 0u << QStringLiteral("io.github.wakecup")
            << shownText(request.title) << shownText(request.body) << QStringList() << hints << -1;
    // Fire and forget: an error (no server) has nobody to go to.
    bus_.send(message);
}

}  // namespace wakecup::linux_backend
