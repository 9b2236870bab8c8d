#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""wakecup end to end on real desktop panels and a real power manager.

Under Xvfb with a private session bus: xfce4-power-manager holds the idle inhibitor, xfce4-panel
is a dark X11 tray that publishes _NET_SYSTEM_TRAY_COLORS, lxqt-panel a StatusNotifierItem host
that shows the item's exported D-Bus menu (also as LXQt ships it, its tray plugin beside the
status-notifier one), and weston a headless Wayland compositor with no tray.
Every wait is bounded; nothing reads standard input.

    panels_e2e.py PATH/TO/wakecup

Prints the measured start-to-docked time on each panel. Set WAKECUP_E2E_KEEP=1 to keep the
screenshots and logs of a passing run. Exit status 0 when every check passed, 1 on the first
failure, 77 when a tool is missing.
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import desktop_session
import tray_e2e  # noqa: E402
from panel_pixels import cup_stands_out, items_by_pid, panel_box, shown_tooltip, still_panel
from tray_e2e import Failure, Session, ok, wait_exit, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = ["Xvfb", "trayer", "xdotool", "import", "convert", "dbus-daemon", "dbus-send", "xprop",
         "xfce4-panel", "xfconf-query", "xfce4-power-manager", "lxqt-panel", "weston"]
CLICK_SECONDS = 0.1
SETTLE_SECONDS = 1.5  # longer than any icon animation
POWER = ("org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
         "org.freedesktop.PowerManagement.Inhibit")
WATCHER = "org.kde.StatusNotifierWatcher"
NOTIFICATIONS = "org.freedesktop.Notifications"
NO_TRAY_LINE = "appears as soon as the desktop shows tray icons"
# Down presses from the top of the menu of a running keep-awake to "1 hour": "Keep Awake",
# "Keep Awake (closed lid)", "Indefinitely", then the presets from "5 min" (the status line, the
# header and the timer line cannot be chosen).
DOWNS_TO_ONE_HOUR = 7
# A StatusNotifierItem host's menu starts with the click's step.
SNI_DOWNS_TO_ONE_HOUR = DOWNS_TO_ONE_HOUR + 1

XFCE_PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="true"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
"""

# Opaque and light: without a theme and a compositor the panel would be see-through black.
LXQT_PANEL = """panels=panel1
[panel1]
plugins=statusnotifier
position=Top
background-color=#e0e0e0
opacity=100
desktop=0
[statusnotifier]
alignment=Right
type=statusnotifier
"""

# The panel as LXQt ships it, and where startlxqt lets it be found.
LXQT_DEFAULT_PANEL = "/usr/share/lxqt/panel.conf"
LXQT_CONFIG_DIRS = "/etc:/etc/xdg:/usr/share"

# Owns the window manager selection, so xfce4-panel does not wait seconds for a window manager.
WM_STUB = r"""
import ctypes, signal, sys, time
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 4 + [ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x.XFlush.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
x.XSetSelectionOwner(d, x.XInternAtom(d, b"WM_S0", 0), w, 0)
x.XFlush(d)
signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
while True:
    time.sleep(3600)
"""


class X11:
    """Just enough of libX11 to ask who owns a selection."""

    def __init__(self, display):
        self.lib = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XGetSelectionOwner.restype = ctypes.c_ulong
        self.lib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.lib.XOpenDisplay(display.encode())
        if not self.display:
            raise Failure("cannot open the X display " + display)

    def selection_owner(self, name):
        return self.lib.XGetSelectionOwner(self.display,
                                           self.lib.XInternAtom(self.display, name.encode(), 0))

    def close(self):
        self.lib.XCloseDisplay(self.display)


class Desktop(Session):
    """The shared session plus the real panels and the real power manager."""

    def __init__(self, wakecup, workdir):
        super().__init__(wakecup, workdir)
        self.panel = None
        self.notify_log = os.path.join(workdir, "notifications.log")
        self.log_count = 0

    def start_x(self):
        self.start_display()
        self.x11 = X11(self.env["DISPLAY"])
        self.spawn(["/usr/bin/python3", "-c", WM_STUB], "wm.out")
        wait_for(lambda: self.x11.selection_owner("WM_S0"), 10, "the window manager stand-in")

    def start_power_manager(self):
        self.spawn(["xfce4-power-manager", "--no-daemon"], "xfce4-power-manager.out")
        wait_for(lambda: self.name_has_owner(POWER[0]), 20, "xfce4-power-manager on the bus")

    def has_inhibit(self):
        return "boolean true" in self.mock_call(POWER[0], POWER[1], POWER[2] + ".HasInhibit")

    def inhibitors(self):
        return re.findall(r'string "([^"]*)"',
                          self.mock_call(POWER[0], POWER[1], POWER[2] + ".GetInhibitors"))

    def start_notifications(self):
        self.start_mock(NOTIFICATIONS, "/org/freedesktop/Notifications", NOTIFICATIONS,
                        self.notify_log)
        self.mock_call(NOTIFICATIONS, "/org/freedesktop/Notifications",
                       "org.freedesktop.DBus.Mock.AddMethod", "string:" + NOTIFICATIONS,
                       "string:Notify", "string:susssasa{sv}i", "string:u", "string:ret = 1")

    def notifications(self):
        try:
            with open(self.notify_log, encoding="utf-8") as log:
                return [line for line in log if " Notify " in line]
        except FileNotFoundError:
            return []

    def start_xfce_panel(self, icon_size=None):
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "xfce4", "xfconf",
                              "xfce-perchannel-xml")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "xfce4-panel.xml"), "w", encoding="utf-8") as config:
            config.write(XFCE_PANEL)
        if icon_size is not None:
            # xfconfd keeps what it read once; tell it through its own tool.
            for prop, kind, value in (("/panels/panel-1/size", "uint", icon_size + 4),
                                      ("/plugins/plugin-1/icon-size", "int", icon_size)):
                result = self.run(["xfconf-query", "-c", "xfce4-panel", "-p", prop, "-n", "-t",
                                   kind, "-s", str(value)])
                if result.returncode != 0:
                    raise Failure("xfconf-query failed: " + result.stderr)
        self.panel = self.spawn(["xfce4-panel"], "xfce4-panel.out")
        wait_for(lambda: self.x11.selection_owner("_NET_SYSTEM_TRAY_S0"), 30,
                 "xfce4-panel's tray to own the tray selection")

    def start_lxqt_panel(self, panel_conf=LXQT_PANEL, shipped_settings=False):
        """lxqt-panel with `panel_conf` as the user's (None: none, so LXQt's own panel.conf); with
        `shipped_settings`, LXQt's own settings (lxqt.conf's theme) are found where a login
        (startlxqt) lets them be. Waits for the plugins that `panel_conf` names."""
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "lxqt")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        env = dict(self.env)
        if shipped_settings:
            env["XDG_CONFIG_DIRS"] = LXQT_CONFIG_DIRS
        if panel_conf is not None:
            with open(os.path.join(folder, "panel.conf"), "w", encoding="utf-8") as config:
                config.write(panel_conf)
        else:
            with open(LXQT_DEFAULT_PANEL, encoding="utf-8") as shipped:
                panel_conf = shipped.read()
        plugins = set(re.search(r"^plugins=(.*)$", panel_conf, re.M).group(1).split(","))
        self.panel = self.spawn(["lxqt-panel"], "lxqt-panel.out", env=env)
        if "statusnotifier" in plugins:
            wait_for(lambda: "boolean true" in self.watcher_property(
                "IsStatusNotifierHostRegistered"), 30, "lxqt-panel's status notifier host")
        if "tray" in plugins:
            wait_for(lambda: self.x11.selection_owner("_NET_SYSTEM_TRAY_S0"), 30,
                     "lxqt-panel's tray plugin to own the tray selection")

    def stop_panel(self):
        if self.panel is not None:
            self.panel.terminate()
            wait_exit(self.panel, 15, "the panel")
            self.panel = None

    def watcher_property(self, name):
        result = self.run(["dbus-send", "--session", "--print-reply", "--dest=" + WATCHER,
                           "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                           "string:" + WATCHER, "string:" + name])
        return result.stdout if result.returncode == 0 else ""

    def registered_items(self):
        return re.findall(r'string "([^"]*)"',
                          self.watcher_property("RegisteredStatusNotifierItems"))

    def item_tooltip(self, service):
        result = self.run(["dbus-send", "--session", "--print-reply", "--dest=" + service,
                           "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                           "string:org.kde.StatusNotifierItem", "string:ToolTip"])
        return " ".join(re.findall(r'string "([^"]*)"', result.stdout))

    def start_logged_wakecup(self):
        self.log_count += 1
        self.wakecup_log = os.path.join(self.workdir, f"wakecup-{self.log_count}.out")
        return self.spawn([self.wakecup], os.path.basename(self.wakecup_log))

    def wakecup_output(self):
        with open(self.wakecup_log, encoding="utf-8", errors="replace") as log:
            return log.read()

    def icon(self):
        """The docked X11 icon: a small visible wakecup window."""
        for window in self.windows("--classname", "^wakecup$"):
            if 16 <= window[3] <= 64 and 16 <= window[4] <= 64:
                return window
        return None

    def popup_open(self, classname):
        return any(height > 60 for (_, _, _, _, height) in self.windows("--classname", classname))

    def gray(self, path, width, height):
        """The picture's pixels as gray levels 0-255, row by row."""
        result = subprocess.run(["convert", path, "-colorspace", "Gray", "-depth", "8", "gray:-"],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        if result.returncode != 0 or len(result.stdout) != width * height:
            raise Failure("could not read " + path)
        return result.stdout

    def crop(self, box, name):
        x, y, width, height = box
        path = os.path.join(self.workdir, name + ".png")
        result = self.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                           "+repage", path])
        if result.returncode != 0:
            raise Failure("screenshot failed: " + result.stderr)
        return path

    def contrast(self, box, name):
        """(panel gray level at the box's corner, pixels that stand out from it by half the range)"""
        path = self.crop(box, name)
        pixels = self.gray(path, box[2], box[3])
        background = pixels[0]
        return background, sum(1 for p in pixels if abs(p - background) > 128)

    def changed_box(self, before, after):
        """The bounding box of what differs between two full screenshots."""
        result = self.run(["convert", before, after, "-compose", "difference", "-composite",
                           "-colorspace", "Gray", "-threshold", "10%", "-format", "%@", "info:"])
        match = re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", result.stdout.strip())
        if not match:
            return None
        width, height, x, y = (int(v) for v in match.groups())
        return (x, y, width, height) if width < 200 and height < 100 else None

    def click_at(self, x, y, button):
        self.run(["xdotool", "mousemove", str(x), str(y)])
        self.run(["xdotool", "mousedown", str(button)])
        time.sleep(CLICK_SECONDS)
        self.run(["xdotool", "mouseup", str(button)])


def measure(desktop, docked, what):
    """Starts wakecup, returns the milliseconds until `docked` holds, then ends it."""
    started = time.monotonic()
    process = desktop.start_logged_wakecup()
    wait_for(docked, 20, "the icon to dock on " + what)
    elapsed = (time.monotonic() - started) * 1000
    process.send_signal(signal.SIGTERM)
    if wait_exit(process, 15, "wakecup after SIGTERM") != 0:
        raise Failure("wakecup did not exit 0 after SIGTERM")
    return elapsed


def no_host_then_status_notifier(desktop):
    """Started before any host: one notice, then the icon on lxqt-panel when it starts."""
    wakecup = desktop.start_logged_wakecup()
    wait_for(lambda: NO_TRAY_LINE in desktop.wakecup_output(), 20, "the no-tray notice")
    wait_for(desktop.notifications, 10, "the no-tray desktop notification")
    ok("with no host at all, it says so on stderr and in a notification: "
       + [l for l in desktop.wakecup_output().splitlines() if NO_TRAY_LINE in l][0][:90] + "...")

    desktop.start_lxqt_panel()
    time.sleep(SETTLE_SECONDS)
    item = wait_for(desktop.registered_items, 15, "the item to register with lxqt-panel")[0]
    ok(f"lxqt-panel started after wakecup gets the item ({item})")
    return wakecup, item


def lxqt_scenario(desktop):
    wakecup, item = no_host_then_status_notifier(desktop)
    service = item.split("/")[0]
    time.sleep(SETTLE_SECONDS)
    with_item = os.path.join(desktop.workdir, "lxqt-with-item.png")
    desktop.run(["import", "-window", "root", with_item])
    if "No Icon set" in desktop.wakecup_output():
        raise Failure("the item was shown before it had an icon")

    menu_path = re.findall(r'object path "([^"]*)"', desktop.mock_call(
        service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
        "string:org.kde.StatusNotifierItem", "string:Menu"))
    if not menu_path or menu_path[0] == "/NO_DBUSMENU":
        raise Failure(f"the item exports no menu: {menu_path}")
    ok(f"the item exports its menu over D-Bus at {menu_path[0]}")

    box = find_lxqt_button(desktop, with_item)
    ok(f"the icon shows on lxqt-panel at {box}")

    background, standing_out = desktop.contrast(box, "lxqt-icon-off")
    if standing_out < 15:
        raise Failure(f"the cup does not stand out on lxqt-panel ({standing_out} pixels)")
    ok(f"the cup stands out from the panel ({standing_out} pixels against gray {background})")

    centre = (box[0] + box[2] // 2, box[1] + box[3] // 2)
    if desktop.has_inhibit():
        raise Failure("a lock is held before any click")
    desktop.click_at(*centre, 1)
    wait_for(desktop.has_inhibit, 10, "xfce4-power-manager's HasInhibit after a click")
    ok(f"a click on lxqt-panel takes the lock (inhibitors: {desktop.inhibitors()})")
    desktop.run(["xdotool", "mousemove", "20", "400"])

    desktop.click_at(*centre, 3)
    wait_for(lambda: desktop.popup_open("lxqt-panel"), 10, "lxqt-panel's menu for the item")
    desktop.screenshot_all("lxqt-menu")
    ok("a right click on lxqt-panel opens the exported menu")
    time.sleep(0.5)
    for _ in range(SNI_DOWNS_TO_ONE_HOUR):
        desktop.key("Down")
    desktop.key("Return")
    wait_for(lambda: "for" in desktop.item_tooltip(service), 10, "the timer after \"1 hour\"")
    ok(f"choosing \"1 hour\" starts the timer: {desktop.item_tooltip(service)!r}")

    desktop.click_at(*centre, 3)
    wait_for(lambda: desktop.popup_open("lxqt-panel"), 10, "lxqt-panel's menu again")
    time.sleep(0.5)
    desktop.key("Up")
    desktop.key("Return")
    status = wait_exit(wakecup, 15, "wakecup after Quit wakecup")
    if status != 0:
        raise Failure(f"Quit wakecup on lxqt-panel ended with {status}")
    if desktop.has_inhibit():
        raise Failure("the lock is still held after Quit")
    ok("Quit wakecup from lxqt-panel's menu exits 0 and gives the lock back")

    stderr_notices = desktop.wakecup_output().count(NO_TRAY_LINE)
    if stderr_notices != 1 or len(desktop.notifications()) != 1:
        raise Failure(f"the notice came {stderr_notices} times on stderr, "
                      f"{len(desktop.notifications())} as notifications")
    ok("the no-tray notice came exactly once")

    def registered_and_shown():
        return desktop.registered_items()

    elapsed = measure(desktop, registered_and_shown, "lxqt-panel")
    ok(f"measured: start to registered with lxqt-panel in {elapsed:.0f} ms")
    return elapsed


def find_lxqt_button(desktop, screenshot):
    """The item's button: the bounding box of what differs from the panel's own background,
    at the right end of the top panel."""
    width = 120
    desktop_width = 640
    path = os.path.join(desktop.workdir, "lxqt-panel-right.png")
    desktop.run(["convert", screenshot, "-crop", f"{width}x32+{desktop_width - width}+0",
                 "+repage", path])
    pixels = desktop.gray(path, width, 32)
    background = pixels[0]
    xs, ys = [], []
    for index, value in enumerate(pixels):
        if abs(value - background) > 40:
            xs.append(index % width)
            ys.append(index // width)
    if not xs:
        raise Failure("no icon on lxqt-panel")
    left, right, top, bottom = min(xs), max(xs), min(ys), max(ys)
    return (desktop_width - width + left, top, right - left + 1, bottom - top + 1)


def switch_scenario(desktop):
    """Both kinds of host: the icon stays with the one it has while it lasts, then moves.
    trayer is the X11 tray here: xfce4-panel would also take over the StatusNotifierWatcher."""
    wakecup = desktop.start_logged_wakecup()
    wait_for(desktop.registered_items, 20, "the item to register with lxqt-panel")
    desktop.start_tray()
    wait_for(lambda: desktop.x11.selection_owner("_NET_SYSTEM_TRAY_S0"), 15, "trayer's tray")
    # Nothing to wait for: the icon must not move. Long enough for it to dock if it would.
    time.sleep(SETTLE_SECONDS)
    if desktop.icon() is not None or not desktop.registered_items():
        raise Failure("the icon left lxqt-panel when an X11 tray appeared")
    ok("an X11 tray appearing later does not take the icon from lxqt-panel")
    desktop.stop_panel()
    icon = wait_for(desktop.icon, 20, "the icon to move to the X11 tray")
    ok(f"when lxqt-panel goes, the icon moves to the X11 tray ({icon[3]}x{icon[4]})")
    wakecup.send_signal(signal.SIGTERM)
    if wait_exit(wakecup, 15, "wakecup after SIGTERM") != 0:
        raise Failure("wakecup did not exit 0 after SIGTERM")
    desktop.stop_tray()



def lxqt_default_panel_scenario(desktop):
    """LXQt's panel as it ships, with its "statusnotifier" and "tray" plugins side by side: the
    cup is the panel's status-notifier item, not a window in its tray, and stands out from the
    panel."""
    with open(LXQT_DEFAULT_PANEL, encoding="utf-8") as shipped:
        plugins = re.search(r"^plugins=(.*)$", shipped.read(), re.M)
    if not plugins or not {"statusnotifier", "tray"} <= set(plugins.group(1).split(",")):
        raise Failure(f"{LXQT_DEFAULT_PANEL} no longer has both plugins: {plugins}")
    desktop.start_lxqt_panel(None, shipped_settings=True)
    panel = panel_box(desktop, "lxqt-panel")
    before = still_panel(desktop, panel, "lxqt-default-before")

    wakecup = desktop.start_logged_wakecup()
    items = wait_for(lambda: items_by_pid(desktop).get(wakecup.pid), 15,
                     "wakecup's item with lxqt-panel's watcher")
    # Long enough for a window to dock in the tray too, if it would.
    time.sleep(SETTLE_SECONDS)
    windows = desktop.run(["xdotool", "search", "--classname", "^wakecup$"]).stdout.split()
    if windows:
        raise Failure(f"wakecup made a window for LXQt's tray as well: {windows}")
    ok(f"with LXQt's own panel.conf wakecup is the item {items[0]}, no window in its tray")

    after = still_panel(desktop, panel, "lxqt-default-item")
    box, grey, count = cup_stands_out(desktop, panel, before, after, "wakecup's item")
    if count < 15:
        raise Failure(f"the cup at {box} does not stand out from lxqt-panel (grey {grey}): "
                      f"{count} pixels")
    ok(f"lxqt-panel shows the cup at {box}: {count} pixels stand out from the panel (grey {grey})")

    # What the panel shows of the item: its tooltip, its menu. (No click here: one more
    # inhibitor taken and given back this early makes xfce4-power-manager 4.18 crash later.)
    service = items[0].split("/")[0]
    exported = " ".join(desktop.item_tooltip(service).split())
    if shutil.which("tesseract") is None:
        print("skipped: lxqt-panel's tooltip as shown (needs tesseract-ocr)", flush=True)
    else:
        shown = " ".join(shown_tooltip(desktop, box, "lxqt-panel").split())
        if shown != exported:
            raise Failure(f"lxqt-panel's tooltip on the cup reads {shown!r}, the item's "
                          f"{exported!r}")
        ok(f"lxqt-panel's tooltip on the cup reads {shown!r}")
    desktop.click_at(box[0] + box[2] // 2, box[1] + box[3] // 2, 3)
    wait_for(lambda: desktop.popup_open("lxqt-panel"), 10, "lxqt-panel's menu for the item")
    if desktop.popup_open("^wakecup$"):
        raise Failure("a right click on the cup opened a menu window of wakecup's")
    ok("a right click on the cup opens lxqt-panel's own menu")
    desktop.key("Escape")
    wakecup.send_signal(signal.SIGTERM)
    if wait_exit(wakecup, 15, "wakecup after SIGTERM") != 0:
        raise Failure("wakecup did not exit 0 after SIGTERM")
    desktop.stop_panel()


def settled_icon(desktop, fits=lambda icon: True, what="the icon"):
    """The docked icon once its place holds still and lies wholly on the screen: a panel lays its
    tray out again for a while after an icon docks, and a picture taken of a stale place is cut
    off at the screen's edge."""
    screen = desktop.run(["xdotool", "getdisplaygeometry"]).stdout.split()
    width, height = (int(screen[0]), int(screen[1])) if len(screen) == 2 else (1 << 16, 1 << 16)
    previous = [None]

    def still():
        icon = desktop.icon()
        if icon is None or not fits(icon) or min(icon[1], icon[2]) < 0:
            previous[0] = None
            return None
        if icon[1] + icon[3] > width or icon[2] + icon[4] > height:
            previous[0] = None
            return None
        if icon != previous[0]:
            previous[0] = icon
            return None
        return icon

    def poll():
        time.sleep(0.2)
        return still()

    return wait_for(poll, 20, what + " to hold still on the screen")


def xfce_scenario(desktop):
    # Started before the X11 tray: the icon docks once the tray is there.
    wakecup = desktop.start_logged_wakecup()
    time.sleep(1)
    if wakecup.poll() is not None:
        raise Failure(f"wakecup with no tray exited with {wakecup.returncode}")
    desktop.start_xfce_panel()
    icon = wait_for(desktop.icon, 20, "the icon to dock in xfce4-panel's tray")
    ok(f"xfce4-panel started after wakecup gets the icon ({icon[3]}x{icon[4]})")
    owner = desktop.x11.selection_owner("_NET_SYSTEM_TRAY_S0")
    colours = desktop.run(["xprop", "-id", str(owner), "_NET_SYSTEM_TRAY_COLORS"]).stdout.strip()
    ok(f"the tray publishes {colours}")

    time.sleep(SETTLE_SECONDS)
    desktop.move_away()
    icon = settled_icon(desktop, what="the icon in xfce4-panel")
    background, standing_out = desktop.contrast(icon[1:], "xfce-icon-off")
    if background > 100:
        raise Failure(f"xfce4-panel is not dark here (gray {background}); the check means nothing")
    if standing_out < 15:
        raise Failure(f"the cup does not stand out on the dark panel ({standing_out} pixels)")
    ok(f"the cup stands out from the dark panel ({standing_out} light pixels on gray {background})")

    desktop.press(icon, 1, CLICK_SECONDS)
    wait_for(desktop.has_inhibit, 10, "xfce4-power-manager's HasInhibit after a click")
    ok(f"a click in xfce4-panel takes the lock (inhibitors: {desktop.inhibitors()})")
    desktop.move_away()
    time.sleep(SETTLE_SECONDS)
    before = desktop.snapshot(icon, "xfce-before-timer")

    desktop.press(icon, 3, CLICK_SECONDS)
    wait_for(lambda: desktop.popup_open("^wakecup$"), 10, "the menu after a right click")
    time.sleep(0.3)
    for _ in range(DOWNS_TO_ONE_HOUR):
        desktop.key("Down")
    desktop.key("Return")
    wait_for(lambda: not desktop.popup_open("^wakecup$"), 10, "the menu to close")
    desktop.move_away()
    time.sleep(SETTLE_SECONDS)
    after = desktop.snapshot(icon, "xfce-after-timer")
    changed = desktop.difference(before, after)
    if changed < 5:
        raise Failure(f"choosing \"1 hour\" did not put the timer badge on the cup ({changed})")
    ok(f"choosing \"1 hour\" starts the timer (the clock badge: {changed} pixels changed)")

    desktop.press(icon, 3, CLICK_SECONDS)
    wait_for(lambda: desktop.popup_open("^wakecup$"), 10, "the menu after a right click")
    desktop.key("Up")
    desktop.key("Return")
    status = wait_exit(wakecup, 15, "wakecup after Quit wakecup")
    if status != 0:
        raise Failure(f"Quit wakecup in xfce4-panel ended with {status}")
    ok("Quit wakecup from the menu exits 0")

    elapsed = measure(desktop, desktop.icon, "xfce4-panel")
    ok(f"measured: start to docked in xfce4-panel in {elapsed:.0f} ms")
    return elapsed


def large_slot_scenario(desktop):
    """A panel whose tray gives 44-pixel slots (a HiDPI panel with a 96 dpi client): the cup fills
    its slot instead of staying at its 26-point size."""
    desktop.start_xfce_panel(icon_size=44)
    wakecup = desktop.start_logged_wakecup()
    icon = wait_for(lambda: (lambda i: i if i and i[3] >= 40 else None)(desktop.icon()), 20,
                    "the icon to dock in the large tray")
    time.sleep(SETTLE_SECONDS)
    desktop.move_away()
    icon = settled_icon(desktop, lambda i: i[3] >= 40, "the icon in the large tray")
    pixels = desktop.gray(desktop.crop(icon[1:], "xfce-large"), icon[3], icon[4])
    ink = [i % icon[3] for i, p in enumerate(pixels) if abs(p - pixels[0]) > 60]
    width = max(ink) - min(ink) + 1 if ink else 0
    # The drawing is 22 of the square's 26 points wide: about 22 pixels unscaled.
    if icon[3] < 40 or width < 28:
        raise Failure(f"in a {icon[3]}x{icon[4]} slot the cup is {width} pixels wide")
    ok(f"in a {icon[3]}x{icon[4]} slot the cup grows to {width} pixels wide")
    wakecup.send_signal(signal.SIGTERM)
    if wait_exit(wakecup, 15, "wakecup after SIGTERM") != 0:
        raise Failure("wakecup did not exit 0 after SIGTERM")
    desktop.stop_panel()


def wayland_scenario(desktop):
    """A Wayland session with no tray and no X11: it runs, says so, and ends cleanly."""
    socket = "wayland-wakecup-e2e"
    compositor = desktop.spawn(["weston", "--backend=headless-backend.so", "--socket=" + socket,
                                "--idle-time=0"], "weston.out")
    runtime = desktop.env["XDG_RUNTIME_DIR"]
    wait_for(lambda: os.path.exists(os.path.join(runtime, socket)), 20, "weston's socket")
    saved = dict(desktop.env)
    try:
        del desktop.env["DISPLAY"]
        desktop.env["WAYLAND_DISPLAY"] = socket
        wakecup = desktop.start_logged_wakecup()
        wait_for(lambda: NO_TRAY_LINE in desktop.wakecup_output() or wakecup.poll() is not None,
                 20, "wakecup on Wayland to tell there is no tray")
        if wakecup.poll() is not None:
            raise Failure(f"wakecup on Wayland exited with {wakecup.returncode}: "
                          + desktop.wakecup_output()[-400:])
        ok("on Wayland with no tray it keeps running and says there is no tray")
        wakecup.send_signal(signal.SIGTERM)
        if wait_exit(wakecup, 15, "wakecup on Wayland after SIGTERM") != 0:
            raise Failure("wakecup on Wayland did not exit 0")
        ok("and ends with status 0")
    finally:
        desktop.env.clear()
        desktop.env.update(saved)
        compositor.terminate()
        wait_exit(compositor, 15, "weston")


def main():
    def run(desktop):
        desktop.start_x()
        desktop.start_bus()
        desktop.start_notifications()
        desktop.start_power_manager()
        lxqt = lxqt_scenario(desktop)
        switch_scenario(desktop)
        lxqt_default_panel_scenario(desktop)
        xfce = xfce_scenario(desktop)
        desktop.stop_panel()
        large_slot_scenario(desktop)
        wayland_scenario(desktop)
        print(f"start to docked: xfce4-panel {xfce:.0f} ms, lxqt-panel {lxqt:.0f} ms")

    return tray_e2e.run_e2e(__doc__, TOOLS, "wakecup-panels-e2e-", Desktop, run,
                            (Failure, desktop_session.Failure, subprocess.TimeoutExpired))

if __name__ == "__main__":
    sys.exit(main())
