# SPDX-License-Identifier: MIT
"""Plasma on X11 as a login has it: xembedsniproxy owns the X11 tray selection beside
plasmashell's status-notifier host. A phase of the KDE run, on its running plasmashell.

The checks read what Plasma shows: the items its watcher holds and whose they are, the tooltip
it shows over the cup (read off a screenshot with tesseract), the cup's pixels in the panel, and
whose window a right click on the cup opens."""

import re
import shutil
import time

from desktop_session import Failure, WATCHER, ok, wait_exit, wait_for
from panel_pixels import (STANDS_OUT, cup_stands_out, greys, items_by_pid, panel_box,
                          shown_tooltip, still_panel, windows)
from panels_e2e import X11

TOOLS = ["xembedsniproxy", "xdotool", "import", "convert"]
HOST_PROPERTY = ("string:" + WATCHER, "string:IsStatusNotifierHostRegistered")
SETTLE_SECONDS = 1.5  # longer than any icon animation
# How long wakecup waits for a late status-notifier host beside xembedsniproxy.
HOST_GRACE_SECONDS = 3.0
# An hour's timer just set: "59m" or "1h" in the tooltip.
TIME_LEFT = re.compile(r"\b(59m|1h)\b")


def host_registered(session):
    return "boolean true" in session.call(WATCHER, "/StatusNotifierWatcher",
                                          "org.freedesktop.DBus.Properties.Get", *HOST_PROPERTY)


def own_item(session, wakecup_pid, proxy_pid):
    """wakecup's own item, once it is the only sign of wakecup in the watcher."""
    items = items_by_pid(session)
    if proxy_pid in items or len(items.get(wakecup_pid, [])) != 1:
        return None
    return items[wakecup_pid][0]


def menu_windows(session, classname):
    return {window for window, box in windows(session, classname).items() if box[3] > 60}


def choose_label(session, service, label):
    entries = wait_for(lambda: session.menu_entries(service), 10, "the exported menu")
    ids = [entry_id for entry_id, text, _ in entries if text == label]
    if not ids:
        raise Failure(f"no {label!r} in the menu: {[text for _, text, _ in entries]}")
    session.choose(service, ids[0])


def login_order(session, wakecup, proxy, shell, box):
    """A login's order: kded's watcher and xembedsniproxy are up, wakecup starts, and only then
    plasmashell registers its host. The icon must end up as wakecup's own item, not in
    xembedsniproxy, and show where Plasma showed it before."""
    for process in (shell["plasmashell"], shell["kded"]):
        process.terminate()
        wait_exit(process, 30, f"{process.args[0]} after SIGTERM")
    wait_for(lambda: not session.has_owner(WATCHER), 15, "the watcher to go with kded")
    shell["kded"] = session.spawn(shell["kded"].args, "kded-login.log")
    wait_for(lambda: session.has_owner(WATCHER), 30, "kded's StatusNotifierWatcher again")
    # kded's watcher in Plasma 5.27 says a host is registered before any is; a watcher that
    # tells the truth makes wakecup wait a moment for the host.
    print(f"# the watcher says a host is registered before plasmashell runs: "
          f"{host_registered(session)}", flush=True)
    process = session.spawn([wakecup], "wakecup-login.log")
    wait_for(lambda: session.has_owner("io.github.wakecup"), 15, "wakecup on the bus")
    time.sleep(1)
    shell["plasmashell"] = session.spawn(shell["plasmashell"].args, "plasmashell-login.log")
    wait_for(lambda: host_registered(session), 60, "plasmashell's host after wakecup started")
    item = wait_for(lambda: own_item(session, process.pid, proxy.pid), 20,
                    "wakecup's own item with the late host, no xembedsniproxy item")
    # Also after the wait for a late host has run out.
    time.sleep(HOST_GRACE_SECONDS + SETTLE_SECONDS)
    if own_item(session, process.pid, proxy.pid) is None:
        raise Failure(f"the icon went to xembedsniproxy after all: {items_by_pid(session)}")
    panel = panel_box(session, "plasmashell")
    pixels = greys(session, still_panel(session, panel, "plasma-x11-login"), box)
    if sum(1 for p in pixels if abs(p - pixels[0]) > STANDS_OUT) < 15:
        raise Failure(f"after the login no cup shows at {box}")
    ok(f"started before plasmashell's host registers, wakecup still ends up as its own item "
       f"{item}, shown at {box}")
    process.terminate()
    if wait_exit(process, 15, "wakecup after SIGTERM") != 0:
        raise Failure("wakecup did not exit 0 after SIGTERM")


def xembedsniproxy_phase(session, wakecup, status, shell):
    """`status(session, wakecup)` gives wakecup's mode; `shell` holds the running "kded" and
    "plasmashell" processes, which this phase restarts (with the same arguments) in a login's
    order."""
    x11 = X11(session.env["DISPLAY"])
    try:
        proxy = session.spawn(["xembedsniproxy"], "xembedsniproxy.log")
        wait_for(lambda: x11.selection_owner("_NET_SYSTEM_TRAY_S0"), 20,
                 "xembedsniproxy to own the X11 tray selection")
        ok("xembedsniproxy owns the X11 tray selection beside plasmashell's host")
        panel = panel_box(session, "plasmashell")
        before = still_panel(session, panel, "plasma-x11-before")

        process = session.spawn([wakecup], "wakecup-x11.log")
        item = wait_for(lambda: own_item(session, process.pid, proxy.pid), 20,
                        "wakecup's own item, and no xembedsniproxy item")
        service = item.split("/")[0]
        # Long enough for an X11 icon to dock in xembedsniproxy, if it would.
        time.sleep(SETTLE_SECONDS + 1)
        if own_item(session, process.pid, proxy.pid) is None:
            raise Failure("xembedsniproxy took wakecup's X11 icon as well: "
                          f"{items_by_pid(session)}")
        ok(f"wakecup registers its own item {item}; xembedsniproxy has none of it")

        after = still_panel(session, panel, "plasma-x11-item")
        box, grey, count = cup_stands_out(session, panel, before, after, "wakecup's item")
        if count < 15:
            raise Failure(f"the cup at {box} does not stand out from the panel (grey {grey}): "
                          f"{count} pixels")
        ok(f"Plasma shows the cup at {box}: {count} pixels stand out from the panel (grey {grey})")

        # A click (as Plasma passes it), then an hour: the tooltip tells the time left.
        session.call(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate",
                     "int32:0", "int32:0")
        wait_for(lambda: status(session, wakecup) == "keepAwake", 10, "Keep Awake after a click")
        choose_label(session, service, "1 hour")
        seen = []

        def time_left():
            seen.append(session.item_tooltip(service))
            return seen[-1] if TIME_LEFT.search(seen[-1]) else None

        try:
            tip = wait_for(time_left, 10, "the time left in the tooltip")
        except Failure as failure:
            raise Failure(f"{failure}; it reads {seen[-1]!r}") from None
        ok(f"after a click and \"1 hour\" the item's tooltip reads {tip!r}")
        if shutil.which("tesseract") is None:
            print("skipped: Plasma's tooltip as shown (needs tesseract-ocr)", flush=True)
        else:
            # The minute may move on meanwhile: the item's text from before or after the picture.
            # A picture taken mid-animation is read again, up to three times.
            for _ in range(3):
                shown = " ".join(shown_tooltip(session, box, "plasmashell").split())
                exported = {" ".join(text.split()) for text in (tip, session.item_tooltip(service))}
                if shown in exported:
                    break
                time.sleep(1)
            if shown not in exported:
                raise Failure(f"Plasma's tooltip on the cup reads {shown!r}, the item's {exported}")
            ok(f"Plasma's tooltip on the cup reads {shown!r}")

        # A right click where Plasma shows the cup opens Plasma's menu, not a window of wakecup.
        x, y, width, height = box
        shell_windows = menu_windows(session, "plasmashell")
        session.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click",
                     "3"])
        opened = wait_for(lambda: menu_windows(session, "plasmashell") - shell_windows, 10,
                          "plasmashell's menu for the item")
        own = menu_windows(session, "wakecup")
        if own:
            raise Failure(f"a right click opened wakecup's own menu window {own}")
        ok(f"a right click on the cup opens Plasma's menu ({len(opened)} plasmashell menu window), "
           "no window of wakecup's")
        session.run(["xdotool", "key", "Escape"])

        process.terminate()
        if wait_exit(process, 15, "wakecup after SIGTERM") != 0:
            raise Failure("wakecup did not exit 0 after SIGTERM")
        login_order(session, wakecup, proxy, shell, box)
    finally:
        x11.close()
