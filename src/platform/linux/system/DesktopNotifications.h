// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>

#include "platform/UserNotifications.h"

namespace wakecup::linux_backend {

// Notifications through the desktop's notification server (org.freedesktop.Notifications on the
// session bus). Without a server a notification is simply not shown.
class DesktopNotifications final : public platform::UserNotifications {
  public:
    explicit DesktopNotifications(QDBusConnection sessionBus);

    // The notification server has no per-application permission to ask for.
    void requestPermission() override {}
    // Sends the title and body without waiting for an answer. Main thread.
    void add(const platform::NotificationRequest& request) override;

  private:
    QDBusConnection bus_;
};

}  // namespace wakecup::linux_backend
