#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""wakecup end to end in a real KDE Plasma (5.27 or 6) under Xvfb.

kded (kded5, or kded6 whose StatusNotifierWatcher is a module of its own) runs the watcher and
plasmashell's system tray is the host; PowerDevil is the power manager; logind and UPower are
python3-dbusmock on a private system bus. The checks read and drive the item the way Plasma's
tray does: its com.canonical.dbusmenu menu (AboutToShow, GetLayout, Event "clicked") and
Activate for a left click. Keep Awake holds an inhibition PowerDevil lists, and off gives it
back. Then the X11 session's xembedsniproxy joins, and kded and plasmashell start again in a
login's order (plasma_x11_tray.py). With Plasma 6 the item, the menu and the inhibition are
checked on Wayland too, in a session of its own on `kwin_wayland --virtual`.

    kde_e2e.py PATH/TO/wakecup

Exit status 0 when every check passed, 1 on the first failure, 77 when a tool is missing.
Set WAKECUP_E2E_KEEP=1 to keep the logs.
"""

import json
import os
import re
import shutil
import sys
import time

import dbus

from control_e2e import helper_installed
from desktop_session import (DesktopSession, Failure, WATCHER, ok, qt_warnings, run_desktop,
                             wait_exit, wait_for)
import plasma_x11_tray

TOOLS = ["Xvfb", "plasmashell", "dbus-daemon", "dbus-send", "dbus-monitor",
         "fusermount3", "plasma-apply-colorscheme"] + plasma_x11_tray.TOOLS
POWERDEVIL = "/usr/lib/x86_64-linux-gnu/libexec/org_kde_powerdevil"
KWIN_SOCKET = "wayland-kde"
# The cup's ink, as the mean grey of its opaque pixels: dark on a light panel, light on a dark one.
DARK_INK = 96
LIGHT_INK = 160


def mode(session, wakecup):
    result = session.run([wakecup, "status", "--json"])
    try:
        return json.loads(result.stdout)["mode"]
    except (ValueError, KeyError):
        return ""


def ink(session, service):
    """The mean grey (0-255) of the opaque pixels of the largest IconPixmap the item exports."""
    bus = dbus.bus.BusConnection(session.env["DBUS_SESSION_BUS_ADDRESS"])
    try:
        pixmaps = bus.get_object(service, "/StatusNotifierItem").Get(
            "org.kde.StatusNotifierItem", "IconPixmap", dbus_interface=dbus.PROPERTIES_IFACE)
    finally:
        bus.close()
    if not pixmaps:
        raise Failure("the item exports no IconPixmap")
    width, height, data = max(pixmaps, key=lambda pixmap: pixmap[0] * pixmap[1])
    data = bytes(data)  # ARGB32, most significant byte first
    if len(data) != 4 * width * height:
        raise Failure(f"an IconPixmap of {width}x{height} has {len(data)} bytes")
    greys = [(299 * data[i + 1] + 587 * data[i + 2] + 114 * data[i + 3]) / 1000
             for i in range(0, len(data), 4) if data[i] >= 128]
    if len(greys) < 20:
        raise Failure(f"the {width}x{height} IconPixmap has only {len(greys)} opaque pixels")
    return sum(greys) / len(greys)


def apply_scheme(session, name):
    """What System Settings does: kdeglobals rewritten and the change announced on the bus."""
    result = session.run(["plasma-apply-colorscheme", name], timeout=30)
    if result.returncode != 0 and "already" not in result.stdout + result.stderr:
        raise Failure(f"plasma-apply-colorscheme {name}: {result.stdout} {result.stderr}")


def scheme_scenario(session, service):
    """The cup's ink follows Breeze <-> Breeze Dark, both ways."""
    def ink_when(fits):
        grey = ink(session, service)
        return (grey,) if fits(grey) else None  # a grey of 0 is a result too

    apply_scheme(session, "BreezeLight")
    start, = wait_for(lambda: ink_when(lambda grey: grey < DARK_INK), 10,
                      "dark ink on Breeze (light)")
    apply_scheme(session, "BreezeDark")
    dark, = wait_for(lambda: ink_when(lambda grey: grey > LIGHT_INK), 10,
                     "light ink after switching to Breeze Dark")
    apply_scheme(session, "BreezeLight")
    back, = wait_for(lambda: ink_when(lambda grey: grey < DARK_INK), 10,
                     "dark ink after switching back to Breeze")
    ok(f"the cup follows the colour scheme: ink grey {start:.0f} on Breeze, {dark:.0f} on Breeze "
       f"Dark, {back:.0f} back on Breeze")


def clicks_without_helper(session, wakecup, service):
    """Clicks pass over the closed-lid mode without a word: the menu shows it cannot be had."""
    session.spawn(["dbus-monitor", "--session",
                   "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"],
                  "notifications.log")
    time.sleep(0.5)  # the monitor in place before the first click
    for _ in range(2):
        session.call(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate",
                     "int32:10", "int32:10")
        wait_for(lambda: mode(session, wakecup) == "off", 10, "a click from Keep Awake to off")
        session.call(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate",
                     "int32:10", "int32:10")
        wait_for(lambda: mode(session, wakecup) == "keepAwake", 10, "a click from off")
    session.call(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate",
                 "int32:10", "int32:10")
    wait_for(lambda: mode(session, wakecup) == "off", 10, "the last click to off")
    ok("clicks go off -> Keep Awake -> off, again and again, without the lid helper")
    time.sleep(1)  # a notification would be on its way by now
    sent = session.log("notifications.log")
    if "member=Notify" in sent:
        raise Failure("passing over the mode sent a notification: " + sent[-600:])
    row = [entry for entry in session.menu_entries(service)
           if entry[1] == "Keep Awake (closed lid)"]
    if not row or row[0][2]:
        raise Failure(f"without the lid helper the closed-lid row is {row!r}, not disabled")
    ok("no lid helper in this run: no notification for passing over the mode, and the menu "
       "shows \"Keep Awake (closed lid)\" disabled")


def plasma_version():
    """6 where kded6 is installed (Plasma 6 has no kded5), else 5."""
    return 6 if shutil.which("kded6") else 5


def start_plasma(session, wayland=False):
    """Plasma as its login starts it, under Xvfb or on KWin's virtual Wayland output: kded,
    PowerDevil, then plasmashell."""
    version = plasma_version()
    kded = f"kded{version}"
    session.env.update(XDG_CURRENT_DESKTOP="KDE", KDE_FULL_SESSION="true",
                       KDE_SESSION_VERSION=str(version))
    if wayland:
        session.env.update(XDG_SESSION_TYPE="wayland", QT_QPA_PLATFORM="wayland",
                           WAYLAND_DISPLAY=KWIN_SOCKET)
        session.start_buses()
        session.spawn(["kwin_wayland", "--virtual", "--width", "1280", "--height", "800",
                       "--socket", KWIN_SOCKET, "--no-lockscreen", "--no-global-shortcuts",
                       "--no-kactivities"], "kwin.log")
        wait_for(lambda: os.path.exists(os.path.join(session.runtime, KWIN_SOCKET)), 30,
                 "kwin_wayland's socket")
    else:
        # The display first: services the bus starts inherit its environment.
        session.start_xvfb()
        session.env.update(QT_QPA_PLATFORM="xcb")
        session.start_buses()
    session.spawn(["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "upower",
                   "-p", '{"OnBattery": false}'], "upower.log")
    wait_for(lambda: session.has_owner("org.freedesktop.UPower", system=True), 15,
             "the UPower mock")
    kded_process = session.spawn([kded], kded + ".log")
    wait_for(lambda: session.has_owner(WATCHER), 30, f"{kded}'s StatusNotifierWatcher")
    session.spawn([POWERDEVIL], "powerdevil.log")
    wait_for(lambda: session.has_owner("org.kde.Solid.PowerManagement.PolicyAgent"), 30,
             "PowerDevil")
    plasmashell = session.spawn(["plasmashell", "--no-respawn"], "plasmashell.log")
    wait_for(lambda: "boolean true" in session.call(
        WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
        "string:" + WATCHER, "string:IsStatusNotifierHostRegistered"), 60,
        "plasmashell's system tray as the host")
    ok(f"Plasma {version} on {'Wayland' if wayland else 'X11'}: {kded}'s watcher and PowerDevil "
       "run, and plasmashell's system tray is registered as the host")
    return {"kded": kded_process, "plasmashell": plasmashell}


def powerdevil_inhibitions(session):
    """The applications PowerDevil lists as holding off sleep."""
    reply = session.call("org.kde.Solid.PowerManagement.PolicyAgent",
                         "/org/kde/Solid/PowerManagement/PolicyAgent",
                         "org.kde.Solid.PowerManagement.PolicyAgent.ListInhibitions")
    return re.findall(r'struct \{\s*string "([^"]*)"', reply)


def scenario(session, wakecup):
    shell = start_plasma(session)

    started = time.monotonic()
    process = session.spawn([wakecup], "wakecup.log")
    item = wait_for(session.registered_items, 20, "wakecup's item in kded's watcher")[0]
    elapsed = (time.monotonic() - started) * 1000
    service = item.split("/")[0]
    ok(f"the item registers with Plasma as {item}")
    print(f"# measured: start to registered with Plasma in {elapsed:.0f} ms", flush=True)
    scheme_scenario(session, service)

    entries = wait_for(lambda: session.menu_entries(service), 10, "the exported menu")
    labels = [label for _, label, _ in entries]
    if labels[0] != "Turn On Keep Awake" or "Cycle through" not in labels:
        raise Failure(f"the menu from Off: {labels}")
    if entries[labels.index("Cycle through")][2]:
        raise Failure("\"Cycle through\" can be chosen in the exported menu")
    ok(f"from Off the menu starts with {labels[0]!r} and shows \"Cycle through\" as a heading "
       "(disabled)")
    session.choose(service, entries[0][0])
    wait_for(lambda: mode(session, wakecup) == "keepAwake", 10, "Keep Awake from the first entry")
    held = wait_for(lambda: powerdevil_inhibitions(session), 10, "PowerDevil's inhibition")
    ok(f"choosing the first entry turns Keep Awake on, and PowerDevil lists the inhibition {held}")

    # A left click (Activate) from every mode reaches off without the lid helper.
    if helper_installed():
        print("skipped: clicks without the lid helper (one is installed on this machine)",
              flush=True)
        session.run([wakecup, "off"])
    else:
        clicks_without_helper(session, wakecup, service)
    wait_for(lambda: not powerdevil_inhibitions(session), 10,
             "PowerDevil's inhibition to go after off")
    ok("off gives PowerDevil's inhibition back")

    entries = session.menu_entries(service)
    labels = [label for _, label, _ in entries]
    keep_awake = entries[labels.index("Cycle through") + 1]
    session.choose(service, keep_awake[0])
    wait_for(lambda: session.menu_entries(service)[0][1] == "Keep Awake with the Lid Closed", 10,
             "the first entry to follow the cycle")
    if mode(session, wakecup) != "off":
        raise Failure("taking Keep Awake out of the cycle changed the mode")
    ok("choosing \"Keep Awake\" under the heading only takes it out of the cycle")
    session.choose(service, keep_awake[0])

    quit_id = [entry_id for entry_id, label, _ in entries if label == "Quit wakecup"][0]
    session.choose(service, quit_id)
    if wait_exit(process, 15, "wakecup after Quit wakecup") != 0:
        raise Failure("Quit wakecup did not exit 0")
    ok("Quit wakecup from the menu exits 0")
    warnings = qt_warnings(session.log("wakecup.log"))
    if warnings:
        raise Failure("Qt warnings on stderr: " + repr(warnings[:5]))
    ok("no Qt warning on wakecup's stderr")
    plasma_x11_tray.xembedsniproxy_phase(session, wakecup, mode, shell)
    wayland_scenario(wakecup)


def wayland_scenario(wakecup):
    """Plasma 6 on Wayland (kwin_wayland --virtual), a session of its own: the item registers,
    the menu turns Keep Awake on with PowerDevil's inhibition, and off gives it back."""
    if plasma_version() != 6 or not shutil.which("kwin_wayland"):
        print("# skipped: Plasma on Wayland (needs Plasma 6's kwin_wayland)", flush=True)
        return
    session = DesktopSession("wakecup-kde-wayland-")
    failed = True
    try:
        start_plasma(session, wayland=True)
        process = session.spawn([wakecup], "wakecup.log")
        item = wait_for(session.registered_items, 20, "wakecup's item in kded's watcher")[0]
        service = item.split("/")[0]
        ok(f"on Wayland the item registers with Plasma as {item}")
        entries = wait_for(lambda: session.menu_entries(service), 10, "the exported menu")
        if entries[0][1] != "Turn On Keep Awake":
            raise Failure(f"on Wayland the menu from Off: {[label for _, label, _ in entries]}")
        session.choose(service, entries[0][0])
        wait_for(lambda: mode(session, wakecup) == "keepAwake", 10,
                 "Keep Awake from the first entry on Wayland")
        held = wait_for(lambda: powerdevil_inhibitions(session), 10, "PowerDevil's inhibition")
        ok(f"on Wayland the first entry turns Keep Awake on; PowerDevil lists {held}")
        session.run([wakecup, "off"])
        wait_for(lambda: not powerdevil_inhibitions(session), 10,
                 "PowerDevil's inhibition to go after off on Wayland")
        ok("on Wayland off gives PowerDevil's inhibition back")
        process.terminate()
        if wait_exit(process, 15, "wakecup on Wayland after SIGTERM") != 0:
            raise Failure("wakecup on Wayland did not exit 0")
        warnings = qt_warnings(session.log("wakecup.log"))
        if warnings:
            raise Failure("Qt warnings on stderr on Wayland: " + repr(warnings[:5]))
        ok("no Qt warning on wakecup's stderr on Wayland")
        failed = False
    finally:
        if failed:
            for name in ("kwin.log", "plasmashell.log", "wakecup.log"):
                print(f"# --- Wayland {name} (tail)\n" + "\n".join(
                    "# " + line for line in session.log(name).splitlines()[-25:]), flush=True)
        session.close(keep=failed or bool(os.environ.get("WAKECUP_E2E_KEEP")))


def main():
    missing = [tool for tool in (f"kded{plasma_version()}", POWERDEVIL)
               if not shutil.which(tool)]
    return run_desktop(__doc__, TOOLS, "wakecup-kde-", scenario,
                       ("plasmashell.log", "powerdevil.log", "wakecup.log"), missing)


if __name__ == "__main__":
    sys.exit(main())
