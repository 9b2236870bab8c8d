// SPDX-License-Identifier: MIT
#pragma once

#include "platform/linux/desktop/TrayHostChoice.h"

class QDBusConnection;

namespace wakecup::linux_backend {

// What a person can do with the icon where it is shown now.
enum class TrayGestures {
    none,                 // nothing shows the icon
    clickHoldRightClick,  // an X11 tray: every press and release reaches the icon
    clickRightClick,      // a status-notifier host that passes a click on as activation
    menuOnClick,          // a host whose click opens the menu, a double click activates (GNOME's)
};

// The gestures of `host`; `hostOpensMenuOnClick` tells the kinds of status-notifier host apart.
constexpr TrayGestures trayGestures(TrayHost host, bool hostOpensMenuOnClick) {
    switch (host) {
        case TrayHost::xembed:
            return TrayGestures::clickHoldRightClick;
        case TrayHost::statusNotifier:
            return hostOpensMenuOnClick ? TrayGestures::menuOnClick : TrayGestures::clickRightClick;
        case TrayHost::none:
            break;
    }
    return TrayGestures::none;
}

// Whether the status-notifier watcher on `bus` belongs to GNOME Shell: its AppIndicator
// extension opens the menu on a click, activates only on a double click, and draws a labelled
// separator as a heading. Asks the bus, so call it when the answer is needed.
bool statusNotifierHostOpensMenuOnClick(const QDBusConnection& bus);

}  // namespace wakecup::linux_backend
