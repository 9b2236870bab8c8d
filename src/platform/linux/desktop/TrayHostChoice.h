// SPDX-License-Identifier: MIT
#pragma once

namespace wakecup::linux_backend {

// Which tray protocol carries the icon.
enum class TrayRoute {
    automatic,  // whichever host there is; the X11 tray where both are
    xembed,
    statusNotifier,
};

// The host that shows the icon at a given moment.
enum class TrayHost { none, xembed, statusNotifier };

// The host to use now, given the one in use and the hosts that exist. The one in use is kept
// while it exists, so an icon does not jump between hosts; otherwise the X11 tray wins where both
// exist, as only there a press can be held.
constexpr TrayHost chooseTrayHost(TrayRoute route, TrayHost current, bool hasXEmbedTray,
                                  bool hasStatusNotifierHost) {
    const bool xembed = hasXEmbedTray && route != TrayRoute::statusNotifier;
    const bool statusNotifier = hasStatusNotifierHost && route != TrayRoute::xembed;
    if ((current == TrayHost::xembed && xembed) ||
        (current == TrayHost::statusNotifier && statusNotifier)) {
        return current;
    }
    if (xembed) {
        return TrayHost::xembed;
    }
    return statusNotifier ? TrayHost::statusNotifier : TrayHost::none;
}

}  // namespace wakecup::linux_backend
