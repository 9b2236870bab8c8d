// SPDX-License-Identifier: MIT
#pragma once

namespace wakecup::linux_backend {

// Which tray protocol carries the icon.
enum class TrayRoute {
    automatic,  // the panel's own host: see chooseTrayHost
    xembed,
    statusNotifier,
};

// The host that shows the icon at a given moment. On `xembed` the tray passes the window's own
// presses, so a press can be held; on `statusNotifier` the host reports clicks and draws the
// menu itself.
enum class TrayHost { none, xembed, statusNotifier };

// The hosts the session offers at a moment.
struct TrayHosts {
    // Some client owns the X11 tray selection.
    bool xembedTray = false;
    // That tray lays its icons out in a panel of its own and says how
    // (_NET_SYSTEM_TRAY_ORIENTATION), as XFCE's and MATE's do. One that hands the icons on to
    // another host says nothing of the kind: xembedsniproxy (Plasma on X11) turns them into
    // StatusNotifierItems, LXQt's tray draws copies of them.
    bool xembedTrayIsPanels = false;
    // A StatusNotifierItem host is registered with the watcher.
    bool statusNotifierHost = false;
    // A watcher runs but no host has registered with it yet: a panel that is still starting.
    bool statusNotifierHostExpected = false;
};

struct TrayHostChoice {
    TrayHost host = TrayHost::none;
    // Nothing yet: a StatusNotifierItem host is expected beside a tray that would only hand the
    // icon on to it. Ask again when one comes or the wait is over.
    bool awaitStatusNotifierHost = false;

    constexpr bool operator==(const TrayHostChoice&) const = default;
};

// The host to use now, given the one in use and the hosts there are. A status-notifier host wins
// over a tray that only hands icons on (the icon would end up there anyway, without the
// item's own menu, tooltip and colours), also when that host registers late, as at a Plasma
// login. A panel's own X11 tray is taken where there is no other, and where both kinds exist
// from the start, as only there a press can be held. Otherwise the one in use is kept while it
// exists, so an icon does not jump between hosts.
constexpr TrayHostChoice chooseTrayHost(TrayRoute route, TrayHost current, TrayHosts hosts,
                                        bool waitedForStatusNotifierHost) {
    const bool xembed = hosts.xembedTray && route != TrayRoute::statusNotifier;
    const bool statusNotifier = hosts.statusNotifierHost && route != TrayRoute::xembed;
    const bool handsOn = xembed && !hosts.xembedTrayIsPanels;
    if (statusNotifier && (handsOn || current == TrayHost::statusNotifier || !xembed)) {
        return {TrayHost::statusNotifier};
    }
    if (xembed) {
        if (handsOn && current == TrayHost::none && route == TrayRoute::automatic &&
            hosts.statusNotifierHostExpected && !waitedForStatusNotifierHost) {
            return {TrayHost::none, true};
        }
        return {TrayHost::xembed};
    }
    return {};
}

}  // namespace wakecup::linux_backend
