#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""wakecup's cup against real panels: docked, viewable and standing out from the panel.

Under Xvfb with a private session bus: tint2 with a dark translucent (ARGB) tray, polybar 3.6
with a dark and a light bar (a fresh start, then three bar restarts), mate-panel with a dark
theme; mate-panel (settings in dconf) and xfce4-panel (xfconf) given a dark colour while wakecup
runs, xfce4-panel also with the item on its status-notifier host; lxqt-panel with a dark
colour in its panel.conf; then sway (headless backend,
as an unprivileged user) with waybar: a dark bar and a transparent tray, Debian's own style,
and a grey bar with GTK's default look. On every panel the icon must be docked (X11: its
window viewable inside the tray; Wayland: the item registered with waybar's watcher) within 2 s,
and the cup's pixels, measured on a screenshot (import / grim), must stand out from the panel
around it; a recoloured panel within 5 s. On waybar a right click on the cup (a virtual pointer
of the test's own) opens the menu, and clicking its first entry turns Keep Awake on. No Qt
warning may appear on wakecup's stderr.

    panel_contrast_e2e.py PATH/TO/wakecup

Prints the measured start-to-visible times. Set WAKECUP_E2E_KEEP=1 to keep the screenshots and
logs of a passing run. Exit status 0 when every check passed, 1 on the first failure, 77 when a
tool is missing.
"""

import json
import os
import pwd
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time

import panels_e2e
import tray_e2e
from tray_e2e import Failure, ok, wait_exit, wait_for

TOOLS = ["Xvfb", "xdotool", "xwininfo", "xprop", "import", "convert", "dbus-daemon",
         "dbus-send", "tint2", "polybar", "mate-panel", "gsettings", "xfce4-panel",
         "xfconf-query", "lxqt-panel", "sway", "waybar", "grim",
         "setpriv"]
VISIBLE_SECONDS = 2.0
DARK = "#202020"
LIGHT = "#efefef"
# A cup pixel stands out when its grey level is this far from the panel's.
STANDS_OUT = 96
# At least this many pixels of the cup must stand out: the outline alone has far more.
ENOUGH_PIXELS = 25
TEST_USER = "wakecup-e2e"
SCREEN = (640, 480)  # Xvfb's and sway's headless output

TINT2 = f"""
panel_items = S
panel_size = 100% 30
panel_position = top center horizontal
panel_background_id = 1
rounded = 0
border_width = 0
background_color = {DARK} 100
border_color = #000000 0
systray_padding = 4 2 4
systray_background_id = 0
systray_icon_size = 24
"""

POLYBAR = """
[bar/main]
width = 100%
height = 30
background = {colour}
foreground = {foreground}
modules-left = label
tray-position = right
tray-maxsize = 24
tray-padding = 2
override-redirect = true

[module/label]
type = custom/text
content = polybar
"""

WAYBAR_CONFIG = """{
  "layer": "top",
  "position": "top",
  "height": 30,
  "modules-right": ["tray"],
  "tray": {"icon-size": 24, "spacing": 4}
}
"""
WAYBAR_STYLE = f"""
* {{ font-family: sans-serif; font-size: 13px; }}
window#waybar {{ background-color: {DARK}; color: #ffffff; }}
#tray {{ background-color: transparent; }}
"""
# A mid-dark bar whose tray has no background of its own.
WAYBAR_GREY_STYLE = """
* { font-family: sans-serif; font-size: 13px; }
window#waybar { background-color: #454545; color: #ffffff; }
#tray { background-color: transparent; }
"""
DEBIAN_WAYBAR_STYLE = "/etc/xdg/waybar/style.css"
SWAY_CONFIG = """
output HEADLESS-1 resolution 640x480 position 0 0 bg #808080 solid_color
default_border none
bar {
  swaybar_command waybar
}
"""

MATE_PANEL_SETTINGS = f"""[org/mate/panel/toplevels/top/background]
type='color'
color='{DARK}'
"""

QT_WARNING = re.compile(r"setNetWmState|^QXcb|^Qt:|^QWidget|^QPainter|^QObject", re.MULTILINE)


class PanelSession(panels_e2e.Desktop):
    """The shared X session plus the panels of this script."""

    def window_state(self, window):
        result = self.run(["xwininfo", "-id", str(window)])
        match = re.search(r"Map State: (\w+)", result.stdout)
        return match.group(1) if match else ""

    def docked_icon(self):
        """The wakecup window inside a tray (its parent is not the root), viewable."""
        result = self.run(["xdotool", "search", "--classname", "^wakecup$"])
        for line in result.stdout.split():
            tree = self.run(["xwininfo", "-id", line, "-tree"]).stdout
            if "Parent window id" not in tree or "(the root window)" in tree.split(
                    "Parent window id", 1)[1].splitlines()[0]:
                continue
            if self.window_state(line) != "IsViewable":
                continue
            info = self.run(["xwininfo", "-id", line]).stdout
            values = dict(re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info))
            box = (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                   int(values["Width"]), int(values["Height"]))
            if box[0] >= 0 and box[1] >= 0 and 8 <= box[2] <= 64 and 8 <= box[3] <= 64:
                return box
        return None

    def start_wakecup_and_time(self, what):
        started = time.monotonic()
        process = self.start_logged_wakecup()
        box = wait_for(self.docked_icon, 20, "the icon to dock in " + what)
        elapsed = time.monotonic() - started
        return process, box, elapsed

    def stop_wakecup(self, process):
        process.send_signal(signal.SIGTERM)
        if wait_exit(process, 15, "wakecup after SIGTERM") != 0:
            raise Failure("wakecup did not exit 0 after SIGTERM")
        self.check_no_qt_warning()

    def check_no_qt_warning(self):
        output = self.wakecup_output()
        warning = QT_WARNING.search(output)
        if warning:
            line = output[warning.start():].splitlines()[0]
            raise Failure("a Qt warning on wakecup's stderr: " + line)

    def cup_contrast(self, path, box, name):
        """(panel grey level, cup pixels that stand out) for the icon at `box` in a screenshot
        of the whole screen: the panel's level is the most common one just left and right of the
        icon, in its rows, which on a horizontal panel is the panel beside it."""
        x, y, width, height = box
        margin = 4
        left, top = max(0, x - margin), max(0, y - margin)
        crop_w = min(SCREEN[0], x + width + margin) - left
        crop_h = min(SCREEN[1], y + height + margin) - top
        crop = os.path.join(self.workdir, name + ".png")
        result = self.run(["convert", path, "-crop", f"{crop_w}x{crop_h}+{left}+{top}",
                           "+repage", crop])
        if result.returncode != 0:
            raise Failure("could not crop " + path + ": " + result.stderr)
        grey = self.gray(crop, crop_w, crop_h)
        ring, inside = [], []
        for row in range(crop_h):
            for column in range(crop_w):
                level = grey[row * crop_w + column]
                ix, iy = column + left - x, row + top - y
                if 0 <= iy < height:
                    (inside if 0 <= ix < width else ring).append(level)
        if not ring:
            raise Failure("no panel pixels around the icon in " + path)
        panel = max(set(ring), key=ring.count)
        return panel, sum(1 for level in inside if abs(level - panel) >= STANDS_OUT)

    def settled_screenshot(self, path):
        """A screenshot of the whole screen and where the icon is in it. A panel may still move
        the tray while its other applets load (mate-panel's clock comes in beside it), so the
        icon is looked up before and after the shot, and the shot taken again until it stayed."""
        deadline = time.monotonic() + 10
        while True:
            box = self.docked_icon()
            result = self.run(["import", "-window", "root", path])
            if result.returncode != 0:
                raise Failure("screenshot failed: " + result.stderr)
            if box is not None and self.docked_icon() == box:
                return box
            if time.monotonic() > deadline:
                raise Failure(f"the icon did not stay in one place in the tray: {box}")
            time.sleep(0.2)

    def check_contrast(self, name, expect_panel):
        # The icon may still fade in its first frame; a person looks a moment later.
        time.sleep(0.5)
        path = os.path.join(self.workdir, name + "-screen.png")
        box = self.settled_screenshot(path)
        panel, standing_out = self.cup_contrast(path, box, name)
        if expect_panel == "dark" and panel >= 96 or expect_panel == "light" and panel < 160:
            raise Failure(f"{name}: the panel around the icon is grey {panel}, not {expect_panel}")
        if standing_out < ENOUGH_PIXELS:
            raise Failure(f"{name}: only {standing_out} cup pixels stand out from the panel "
                          f"(grey {panel}); see {path}")
        return panel, standing_out

    def tray_owner(self):
        return self.x11.selection_owner("_NET_SYSTEM_TRAY_S0")

    def start_panel_process(self, argv, log, env=None):
        if env:
            saved = dict(self.env)
            self.env.update(env)
        try:
            self.panel = self.spawn(argv, log)
        finally:
            if env:
                self.env = saved
        wait_for(self.tray_owner, 30, argv[0] + " to own the tray selection")


def figure(elapsed):
    return f"{elapsed * 1000:.0f} ms"


def check_visible_in_time(elapsed, what):
    if elapsed > VISIBLE_SECONDS:
        raise Failure(f"the icon took {figure(elapsed)} to become visible in {what}")


def tint2_dark(session):
    path = os.path.join(session.workdir, "tint2rc")
    with open(path, "w", encoding="utf-8") as config:
        config.write(TINT2)
    session.start_panel_process(["tint2", "-c", path], "tint2.out")
    owner = session.tray_owner()
    visual = session.run(["xprop", "-id", str(owner), "_NET_SYSTEM_TRAY_VISUAL"]).stdout
    process, _, elapsed = session.start_wakecup_and_time("tint2")
    check_visible_in_time(elapsed, "tint2")
    panel, count = session.check_contrast("tint2-dark", "dark")
    ok(f"tint2 (dark, tray visual {visual.split('#')[-1].strip() or 'none'}): visible after "
       f"{figure(elapsed)}; {count} cup pixels stand out from the panel (grey {panel})")
    session.stop_wakecup(process)
    session.stop_panel()


def polybar_bar(session, colour):
    path = os.path.join(session.workdir, f"polybar-{colour.strip('#')}.ini")
    foreground = LIGHT if colour == DARK else DARK
    with open(path, "w", encoding="utf-8") as config:
        config.write(POLYBAR.format(colour=colour, foreground=foreground))
    return ["polybar", "-c", path, "-q", "main"]


def polybar(session, colour, shade):
    argv = polybar_bar(session, colour)
    session.start_panel_process(argv, f"polybar-{shade}.out")
    process, _, elapsed = session.start_wakecup_and_time("polybar")
    check_visible_in_time(elapsed, "polybar")
    panel, count = session.check_contrast(f"polybar-{shade}", shade)
    ok(f"polybar ({shade}), first start: visible after {figure(elapsed)}; {count} cup pixels "
       f"stand out (panel grey {panel})")
    for restart in range(1, 4):
        session.stop_panel()
        wait_for(lambda: not session.tray_owner(), 10, "the tray selection to be free")
        started = time.monotonic()
        session.start_panel_process(argv, f"polybar-{shade}.out")
        tray_up = time.monotonic()
        wait_for(session.docked_icon, 20, f"the icon back in polybar (restart {restart})")
        docked = time.monotonic()
        elapsed = docked - tray_up
        check_visible_in_time(elapsed, f"polybar's tray after restart {restart}")
        panel, count = session.check_contrast(f"polybar-{shade}-restart{restart}", shade)
        ok(f"polybar ({shade}), bar restart {restart}: visible {figure(elapsed)} after the tray "
           f"came up ({figure(docked - started)} after the bar started); {count} cup pixels "
           f"stand out (panel grey {panel})")
    session.stop_wakecup(process)
    session.stop_panel()


def mate_panel_dark(session):
    # Debian's default layout (a notification area on the top panel) with a dark background
    # colour, its settings in a key file, and GTK's dark theme.
    folder = os.path.join(session.env["XDG_CONFIG_HOME"], "glib-2.0", "settings")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "keyfile"), "w", encoding="utf-8") as keyfile:
        keyfile.write(MATE_PANEL_SETTINGS)
    session.start_panel_process(["mate-panel"], "mate-panel.out",
                                env={"GSETTINGS_BACKEND": "keyfile", "GTK_THEME": "Adwaita:dark"})
    process, _, elapsed = session.start_wakecup_and_time("mate-panel")
    check_visible_in_time(elapsed, "mate-panel")
    panel, count = session.check_contrast("mate-panel-dark", "dark")
    ok(f"mate-panel (dark): visible after {figure(elapsed)}; {count} cup pixels stand out from "
       f"the panel (grey {panel})")
    session.stop_wakecup(process)
    session.stop_panel()


MATE_BACKGROUND = ("org.mate.panel.toplevel.background:"
                   "/org/mate/panel/toplevels/top/background/")
# How soon the cup follows a panel given another colour while it is docked.
FOLLOWS_SECONDS = 5.0
SETTLED_SECONDS = 4.0


def cup_box_and_contrast(grey, before):
    """Where the cup is on a top panel, from how the screen `grey` differs from `before`
    (taken before wakecup started), and (panel grey beside it, cup pixels that stand out)."""
    rows = 48
    changed = [i for i in range(SCREEN[0] * rows) if abs(grey[i] - before[i]) >= 24]
    if not changed:
        return None
    xs, ys = [i % SCREEN[0] for i in changed], [i // SCREEN[0] for i in changed]
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1)


def contrast_at(grey, box):
    """(the panel's grey just left and right of `box`, in its rows; the pixels in `box` that
    stand out from it)."""
    left, top, right, bottom = box
    ring = [grey[y * SCREEN[0] + x] for y in range(top, bottom)
            for x in [*range(max(0, left - 6), left), *range(right, min(SCREEN[0], right + 6))]]
    panel = max(set(ring), key=ring.count)
    count = sum(1 for y in range(top, bottom) for x in range(left, right)
                if abs(grey[y * SCREEN[0] + x] - panel) >= STANDS_OUT)
    return panel, count


def cup_follows_the_panel(session, name, recolour, platform=None):
    """wakecup started on a light panel: the cup stands out from it; long after, `recolour()`
    makes the panel dark, and within a few seconds the cup stands out from the dark panel. The
    cup is found where the screen changed when wakecup came, which holds for the X11 tray's
    icon window and for the panel's own drawing of a status-notifier item alike; `platform`
    runs wakecup on another Qt platform (offscreen: no X11 tray, the status-notifier route)."""
    def screen(shot):
        path = os.path.join(session.workdir, f"{name}-{shot}-screen.png")
        result = session.run(["import", "-window", "root", path])
        if result.returncode != 0:
            raise Failure("screenshot failed: " + result.stderr)
        return session.gray(path, *SCREEN), path
    time.sleep(1)  # the panel has drawn itself
    before, _ = screen("before")
    if platform:
        session.env["QT_QPA_PLATFORM"] = platform
    try:
        process = session.start_logged_wakecup()
    finally:
        session.env.pop("QT_QPA_PLATFORM", None)
    last = {}

    def measured(shot, dark):
        grey, path = screen(shot)
        box = last.get("box") or cup_box_and_contrast(grey, before)
        if box is None:
            return None
        panel, count = contrast_at(grey, box)
        last.update(box=box, panel=panel, count=count, path=path)
        return (panel < 96) == dark and count >= ENOUGH_PIXELS

    try:
        wait_for(lambda: measured("light", False), 20, "the cup on the light panel")
    except Failure:
        raise Failure(f"{name}: the cup does not stand out from the light panel: {last}")
    ok(f"{name} (light): {last['count']} cup pixels stand out (panel grey {last['panel']})")
    # Long after the start, when the icon has stopped looking at a panel that is still painting.
    time.sleep(SETTLED_SECONDS)
    recolour()
    changed = time.monotonic()
    try:
        wait_for(lambda: measured("recoloured", True), FOLLOWS_SECONDS,
                 "the cup to follow the panel's new colour")
    except Failure:
        raise Failure(f"{name}: {FOLLOWS_SECONDS:.0f} s after the panel turned dark only "
                      f"{last.get('count')} cup pixels stand out (panel grey "
                      f"{last.get('panel')}); see {last.get('path')}")
    ok(f"{name} given a dark colour while wakecup runs: the cup follows within "
       f"{figure(time.monotonic() - changed)}; {last['count']} cup pixels stand out (panel grey "
       f"{last['panel']})")
    session.stop_wakecup(process)


def mate_panel_recoloured(session, platform=None):
    """mate-panel with its settings in dconf, as a MATE session keeps them: a light panel colour,
    then a dark one set with gsettings while wakecup runs."""
    def set_background(key, value):
        result = session.run(["gsettings", "set", MATE_BACKGROUND, key, value])
        if result.returncode != 0:
            raise Failure(f"gsettings set {key} {value}: {result.stderr}")
    set_background("type", "color")
    set_background("color", LIGHT)
    session.env["XDG_CURRENT_DESKTOP"] = "MATE"
    try:
        session.start_panel_process(["mate-panel"], "mate-panel-dconf.out",
                                    env={"GSETTINGS_BACKEND": "dconf"})
        cup_follows_the_panel(session, "mate-panel" + (f"-{platform}" if platform else ""),
                              lambda: set_background("color", DARK), platform)
    finally:
        session.env.pop("XDG_CURRENT_DESKTOP", None)
    session.stop_panel()


def xfce_panel_recoloured(session, platform=None):
    """xfce4-panel with a solid light background, given a dark colour through xfconf while
    wakecup runs, as its preferences dialog does."""
    def background(level):
        grey = ["-t", "double", "-s", level]
        return f"""<property name="background-style" type="uint" value="1"/>
      <property name="background-rgba" type="array">
        <value type="double" value="{level}"/><value type="double" value="{level}"/>
        <value type="double" value="{level}"/><value type="double" value="1"/>
      </property>""", [*grey, *grey, *grey, "-t", "double", "-s", "1"]
    folder = os.path.join(session.env["XDG_CONFIG_HOME"], "xfce4", "xfconf",
                          "xfce-perchannel-xml")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "xfce4-panel.xml"), "w", encoding="utf-8") as config:
        config.write(panels_e2e.XFCE_PANEL.replace(
            '<property name="dark-mode" type="bool" value="true"/>', "").replace(
            '<property name="size" type="uint" value="30"/>',
            '<property name="size" type="uint" value="30"/>\n      ' + background("0.94")[0]))
    # xfconfd keeps what it read once: a second run starts from the light colour again.
    session.run(["xfconf-query", "-c", "xfce4-panel", "-p", "/panels/panel-1/background-rgba",
                 "-n", *background("0.94")[1]])

    def recolour():
        result = session.run(["xfconf-query", "-c", "xfce4-panel", "-p",
                              "/panels/panel-1/background-rgba", "-n", *background("0.125")[1]])
        if result.returncode != 0:
            raise Failure("xfconf-query failed: " + result.stderr)
    session.env["XDG_CURRENT_DESKTOP"] = "XFCE"
    try:
        session.start_panel_process(["xfce4-panel"], "xfce4-panel.out")
        cup_follows_the_panel(session, "xfce4-panel" + (f"-{platform}" if platform else ""),
                              recolour, platform)
    finally:
        session.env.pop("XDG_CURRENT_DESKTOP", None)
    session.stop_panel()


def lxqt_panel_colour(session):
    """lxqt-panel's status-notifier plugin on a panel given a dark colour in its panel.conf, in
    an LXQt session: the panel's own setting decides, so the cup is light."""
    folder = os.path.join(session.env["XDG_CONFIG_HOME"], "lxqt")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "panel.conf"), "w", encoding="utf-8") as config:
        config.write(panels_e2e.LXQT_PANEL.replace("background-color=#e0e0e0",
                                                   "background-color=" + DARK))
    session.env["XDG_CURRENT_DESKTOP"] = "LXQt"
    try:
        session.panel = session.spawn(["lxqt-panel"], "lxqt-panel.out")
        wait_for(lambda: "boolean true" in session.watcher_property(
            "IsStatusNotifierHostRegistered"), 30, "lxqt-panel's status notifier host")
        time.sleep(1)  # the panel has drawn itself
        path = os.path.join(session.workdir, "lxqt-before-screen.png")
        session.run(["import", "-window", "root", path])
        before = session.gray(path, *SCREEN)
        process = session.start_logged_wakecup()
        last = {}

        def stands_out():
            shot = os.path.join(session.workdir, "lxqt-screen.png")
            session.run(["import", "-window", "root", shot])
            grey = session.gray(shot, *SCREEN)
            box = cup_box_and_contrast(grey, before)
            if box is None:
                return None
            panel, count = contrast_at(grey, box)
            last.update(box=box, panel=panel, count=count, path=shot)
            return panel < 96 and count >= ENOUGH_PIXELS
        try:
            wait_for(stands_out, 10, "the cup on lxqt-panel")
        except Failure:
            raise Failure(f"lxqt-panel (dark colour): the cup does not stand out: {last}")
        ok(f"lxqt-panel (dark colour in panel.conf): {last['count']} cup pixels stand out (panel "
           f"grey {last['panel']})")
        session.stop_wakecup(process)
    finally:
        session.env.pop("XDG_CURRENT_DESKTOP", None)
    session.stop_panel()


def panels_recoloured(session):
    mate_panel_recoloured(session)
    xfce_panel_recoloured(session)
    # Also where the panel's status-notifier host shows the item: the panel's settings say its
    # colour. (mate-panel 1.26's host shows no picture for a pixmap-only item, so XFCE only.)
    xfce_panel_recoloured(session, "offscreen")
    lxqt_panel_colour(session)


def icon_colour_wins(session):
    """On the light bar: the person's "light" choice gives a light cup though the panel is
    light, kept in the settings file; "automatic" brings the panel's choice back."""
    argv = polybar_bar(session, LIGHT)
    session.start_panel_process(argv, "polybar-choice.out")
    process, _, _ = session.start_wakecup_and_time("polybar")
    session.check_contrast("choice-automatic", "light")
    result = session.run([session.wakecup, "icon-colour", "light"])
    if result.returncode != 0 or result.stdout.strip() != "light":
        raise Failure(f"wakecup icon-colour light: {result.returncode} {result.stdout!r} "
                      f"{result.stderr!r}")
    settings = os.path.join(session.env["XDG_CONFIG_HOME"], "wakecup", "defaults.json")
    with open(settings, encoding="utf-8") as file:
        if not re.search(r'"IconColour":\s*"light"', file.read()):
            raise Failure("the choice is not in " + settings)
    time.sleep(0.5)
    path = os.path.join(session.workdir, "choice-light-screen.png")
    box = session.settled_screenshot(path)
    panel, standing_out = session.cup_contrast(path, box, "choice-light")
    if standing_out >= ENOUGH_PIXELS:
        raise Failure(f"with the light choice {standing_out} cup pixels still stand out from the "
                      f"light panel: the choice did not win; see {path}")
    ok(f"`wakecup icon-colour light` wins over the light panel (now {standing_out} pixels stand "
       f"out) and is kept in the settings file")
    session.run([session.wakecup, "icon-colour", "automatic"])
    session.check_contrast("choice-back", "light")
    ok("`wakecup icon-colour automatic` gives the panel's choice back")
    session.stop_wakecup(process)
    session.stop_panel()


def unprivileged_user():
    """(uid, gid) to run the Wayland session as: the caller unless that is root, else a test
    user, created when missing."""
    if os.getuid() != 0:
        return os.getuid(), os.getgid()
    try:
        entry = pwd.getpwnam(TEST_USER)
    except KeyError:
        result = subprocess.run(["useradd", "--system", "--no-create-home", "--shell",
                                 "/usr/sbin/nologin", TEST_USER], capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=30)
        if result.returncode != 0:
            raise Failure("could not create the test user: " + result.stderr)
        entry = pwd.getpwnam(TEST_USER)
    return entry.pw_uid, entry.pw_gid


class WaylandUser:
    """sway (headless) + waybar + a private bus, run as an unprivileged user."""

    def __init__(self, session, style=WAYBAR_STYLE, gtk_dark=True, name="wayland"):
        self.session = session
        self.uid, self.gid = unprivileged_user()
        self.home = os.path.join(session.workdir, name + "-home")
        self.runtime = os.path.join(session.workdir, name + "-runtime")
        config = os.path.join(self.home, ".config")
        for folder in (self.home, self.runtime, os.path.join(config, "waybar"),
                       os.path.join(config, "sway"), os.path.join(config, "gtk-3.0")):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        files = {os.path.join(config, "waybar", "config"): WAYBAR_CONFIG,
                 os.path.join(config, "waybar", "style.css"): style,
                 os.path.join(config, "sway", "config"): SWAY_CONFIG}
        if gtk_dark:
            # The user's GTK settings ask for a dark look, as a dark bar's owner may.
            files[os.path.join(config, "gtk-3.0", "settings.ini")] = \
                "[Settings]\ngtk-application-prefer-dark-theme=true\n"
        for path, text in files.items():
            with open(path, "w", encoding="utf-8") as file:
                file.write(text)
        os.chmod(session.workdir, 0o755)
        for root, folders, names in os.walk(self.home):
            for name in folders + names:
                os.chown(os.path.join(root, name), self.uid, self.gid)
        for path in (self.home, self.runtime):
            os.chown(path, self.uid, self.gid)
        self.env = {
            "PATH": session.env["PATH"],
            "HOME": self.home,
            "XDG_CONFIG_HOME": config,
            "XDG_RUNTIME_DIR": self.runtime,
            "LANG": "C.UTF-8",
            "WLR_BACKENDS": "headless",
            "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_RENDERER": "pixman",
            "DBUS_SYSTEM_BUS_ADDRESS": session.env["DBUS_SYSTEM_BUS_ADDRESS"],
        }

    def as_user(self, argv):
        if os.getuid() != 0:
            return argv
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups",
                "--inh-caps=-all", *argv]

    def spawn(self, argv, log):
        saved = self.session.env
        self.session.env = self.env
        try:
            return self.session.spawn(self.as_user(argv), log)
        finally:
            self.session.env = saved

    def run(self, argv, timeout=20):
        return self.session.run(self.as_user(argv), timeout=timeout, env=self.env)

    def start(self):
        result = self.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                           "--print-pid=1"])
        lines = result.stdout.split()
        if result.returncode != 0 or len(lines) < 2:
            raise Failure("could not start the user's session bus: " + result.stderr)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = lines[0]
        self.bus_pid = int(lines[1])
        self.sway = self.spawn(["sway", "-c", os.path.join(self.env["XDG_CONFIG_HOME"], "sway",
                                                            "config")], "sway.out")
        socket = wait_for(lambda: [n for n in os.listdir(self.runtime)
                                   if n.startswith("wayland-") and not n.endswith(".lock")],
                          30, "sway's Wayland socket")
        self.env["WAYLAND_DISPLAY"] = socket[0]
        wait_for(lambda: "boolean true" in self.watcher("IsStatusNotifierHostRegistered"), 30,
                 "waybar's tray to register as a status notifier host")

    def start_inhibitor(self):
        """A mock idle inhibitor (org.freedesktop.PowerManagement) on the user's bus, which
        records its calls: a bare sway has nothing that takes wakecup's lock."""
        self.inhibitor_log = os.path.join(self.runtime, "inhibitor.log")
        name, path = "org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit"
        interface = name + ".Inhibit"
        self.spawn(["/usr/bin/python3", "-m", "dbusmock", "--session", "-l", self.inhibitor_log,
                    name, path, interface], "inhibitor.out")
        wait_for(lambda: "boolean true" in self.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.NameHasOwner", "string:" + name]).stdout, 15,
                 "the mock inhibitor on the user's bus")
        for method, in_sig, out_sig, code in [("Inhibit", "ss", "u", "ret = 42"),
                                               ("UnInhibit", "u", "", "")]:
            result = self.run(["dbus-send", "--session", "--print-reply", "--dest=" + name, path,
                               "org.freedesktop.DBus.Mock.AddMethod", "string:" + interface,
                               "string:" + method, "string:" + in_sig, "string:" + out_sig,
                               "string:" + code])
            if result.returncode != 0:
                raise Failure("could not set up the mock inhibitor: " + result.stderr)

    def inhibitions(self):
        try:
            with open(self.inhibitor_log, encoding="utf-8") as log:
                return [line for line in log.read().splitlines() if " Inhibit " in line]
        except FileNotFoundError:
            return []

    def first_menu_label(self):
        """The label of the first entry of the menu wakecup exports, which waybar draws."""
        item = re.search(r'string "([^"]*)"', self.watcher("RegisteredStatusNotifierItems"))
        layout = self.run(["dbus-send", "--session", "--print-reply",
                           "--dest=" + item.group(1).split("/")[0], "/MenuBar",
                           "com.canonical.dbusmenu.GetLayout", "int32:0", "int32:1",
                           "array:string:"]).stdout
        label = re.search(r'string "label"\s+variant\s+string "((?:[^"\\]|\\.)*)"', layout)
        return label.group(1) if label else None

    def watcher(self, name):
        result = self.run(["dbus-send", "--session", "--print-reply",
                           "--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.freedesktop.DBus.Properties.Get",
                           "string:org.kde.StatusNotifierWatcher", "string:" + name])
        return result.stdout if result.returncode == 0 else ""

    def screenshot(self, name):
        path = os.path.join(self.runtime, name + ".png")
        result = self.run(["grim", path])
        if result.returncode != 0:
            raise Failure("grim failed: " + result.stderr)
        kept = os.path.join(self.session.workdir, name + ".png")
        shutil.copyfile(path, kept)
        return kept

    def stop(self):
        """Ends this user's sway (and with it waybar) and bus, for the next one."""
        self.sway.terminate()
        wait_exit(self.sway, 15, "sway")
        self.close()
        self.bus_pid = None

    def close(self):
        for name in ("bus_pid",):
            pid = getattr(self, name, None)
            if pid:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        # Anything that mounted under the runtime folder (a document portal) goes first.
        doc = os.path.join(self.runtime, "doc")
        if os.path.ismount(doc):
            subprocess.run(["fusermount3", "-u", doc], capture_output=True, timeout=20,
                           stdin=subprocess.DEVNULL)


def wayland_string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


class VirtualPointer:
    """A pointer device of the test's own in sway (wlr-virtual-pointer-unstable-v1), spoken over
    the Wayland wire protocol: the headless backend has no input device, so the seat has no
    pointer and `swaymsg seat - cursor` moves nothing a client sees."""

    BUTTON_LEFT, BUTTON_RIGHT = 0x110, 0x111  # linux/input-event-codes.h
    MANAGER = "zwlr_virtual_pointer_manager_v1"

    def __init__(self, path, width, height):
        self.width, self.height = width, height
        self.connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.connection.settimeout(10)
        self.connection.connect(path)
        self.received = b""
        self.last_id = 1  # 1 is the wl_display
        registry = self.new_id()
        self.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
        offered = {}
        for sender, opcode, body in self.roundtrip():
            if sender == registry and opcode == 0:  # wl_registry.global: name, interface, version
                length = struct.unpack_from("<I", body, 4)[0]
                offered[body[8:8 + length - 1].decode()] = struct.unpack_from("<I", body)[0]
        if self.MANAGER not in offered:
            raise Failure("sway offers no virtual pointer (" + self.MANAGER + ")")
        manager = self.new_id()
        self.send(registry, 0, struct.pack("<I", offered[self.MANAGER]) +
                  wayland_string(self.MANAGER) + struct.pack("<II", 1, manager))  # bind
        self.pointer = self.new_id()
        self.send(manager, 0, struct.pack("<II", 0, self.pointer))  # on the default seat
        self.roundtrip()

    def new_id(self):
        self.last_id += 1
        return self.last_id

    def send(self, sender, opcode, body=b""):
        self.connection.sendall(struct.pack("<II", sender, (8 + len(body)) << 16 | opcode) + body)

    def roundtrip(self):
        """The events up to the answer to a wl_display.sync; a protocol error fails the test."""
        callback = self.new_id()
        self.send(1, 0, struct.pack("<I", callback))
        events = []
        while True:
            while len(self.received) < 8 or \
                    len(self.received) < struct.unpack_from("<I", self.received, 4)[0] >> 16:
                chunk = self.connection.recv(4096)
                if not chunk:
                    raise Failure("sway closed the virtual pointer's connection")
                self.received += chunk
            sender, word = struct.unpack_from("<II", self.received)
            body, self.received = self.received[8:word >> 16], self.received[word >> 16:]
            if sender == 1 and word & 0xffff == 0:  # wl_display.error: object, code, message
                length = struct.unpack_from("<I", body, 8)[0]
                raise Failure("Wayland error: " + body[12:12 + length - 1].decode())
            if sender == callback:
                return events
            events.append((sender, word & 0xffff, body))

    def event(self, opcode, *values):
        stamp = int(time.monotonic() * 1000) & 0xffffffff
        self.send(self.pointer, opcode, struct.pack("<" + "I" * (1 + len(values)), stamp, *values))
        self.send(self.pointer, 4)  # frame
        self.roundtrip()

    def move(self, x, y):
        self.event(1, x, y, self.width, self.height)  # motion_absolute

    def click(self, x, y, button):
        self.move(x, y)
        time.sleep(0.2)
        self.event(2, button, 1)  # pressed
        time.sleep(0.1)
        self.event(2, button, 0)  # released

    def close(self):
        self.connection.close()


def ink_rows(grey, box, background):
    """The first run of rows in `box` of a full-screen grey picture that holds text: pixels
    far from the menu's background. Returns (first row, last row) or None."""
    x, y, width, height = box
    first = last = None
    for row in range(y, y + height):
        line = grey[row * SCREEN[0] + x:row * SCREEN[0] + x + width]
        if sum(1 for level in line if abs(level - background) >= 64) >= 3:
            first = row if first is None else first
            last = row
        elif first is not None:
            return first, last
    return None


def waybar_menu(session, user, before, cup):
    """A right click on the cup opens wakecup's menu (waybar draws it from the exported D-Bus
    menu); a click on its first entry, "Turn On Keep Awake" from Off, turns Keep Awake on."""
    pointer = VirtualPointer(os.path.join(user.runtime, user.env["WAYLAND_DISPLAY"]), *SCREEN)
    try:
        pointer.click(*cup, VirtualPointer.BUTTON_RIGHT)
        # The pointer leaves the menu's way, so the picture shows only the menu.
        pointer.move(4, SCREEN[1] - 4)
        old = session.gray(before, *SCREEN)

        def menu_box():
            time.sleep(0.3)
            new = session.gray(user.screenshot("waybar-menu"), *SCREEN)
            changed = [(i % SCREEN[0], i // SCREEN[0]) for i in range(len(new))
                       if new[i] != old[i] and i // SCREEN[0] < SCREEN[1] - 40]
            if len(changed) < 2000:
                return None
            xs, ys = [x for x, _ in changed], [y for _, y in changed]
            return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1), new

        try:
            box, grey = wait_for(menu_box, 10, "the menu after a right click on the cup")
        except Failure:
            raise Failure("a right click on the cup opened no menu on waybar; see " +
                          os.path.join(session.workdir, "waybar-menu.png"))
        inside = [grey[row * SCREEN[0] + column] for row in range(box[1], box[1] + box[3])
                  for column in range(box[0], box[0] + box[2])]
        background = max(set(inside), key=inside.count)
        # The first entry's label, in the left half: clear of the right edge, beside the cup.
        rows = ink_rows(grey, (box[0], box[1], box[2] // 2, box[3]), background)
        if rows is None:
            raise Failure(f"the menu at {box} shows no text")
        ok(f"a right click on the cup opens the menu on waybar ({box[2]}x{box[3]} at "
           f"{box[0]},{box[1]})")
        status = user.run([session.wakecup, "status", "--json"])
        if json.loads(status.stdout)["mode"] != "off":
            raise Failure("not off before the menu's first entry: " + status.stdout)
        if user.first_menu_label() != "Turn On Keep Awake":
            raise Failure(f"the menu's first entry is {user.first_menu_label()!r}")
        pointer.click(box[0] + box[2] // 3, (rows[0] + rows[1]) // 2, VirtualPointer.BUTTON_LEFT)

        def mode():
            result = user.run([session.wakecup, "status", "--json"])
            return json.loads(result.stdout)["mode"] if result.returncode == 0 else None
        try:
            wait_for(lambda: mode() == "keepAwake", 10, "Keep Awake")
        except Failure:
            raise Failure(f"clicking the menu's first entry left the mode {mode()!r}; see " +
                          user.screenshot("waybar-after-click"))
        if not user.inhibitions():
            raise Failure("Keep Awake is on, but the idle inhibitor was not asked")
        ok("clicking the menu's first entry (\"Turn On Keep Awake\") turns Keep Awake on: "
           "`wakecup status --json` says keepAwake and the idle inhibitor holds its lock")
    finally:
        pointer.close()


def sway_waybar(session):
    user = WaylandUser(session)
    session.wayland = user
    user.start()
    user.start_inhibitor()
    started = time.monotonic()
    session.log_count += 1
    session.wakecup_log = os.path.join(session.workdir, f"wakecup-{session.log_count}.out")
    process = user.spawn([session.wakecup], os.path.basename(session.wakecup_log))
    wait_for(lambda: re.search(r'string "[^"]*"', user.watcher("RegisteredStatusNotifierItems")),
             20, "the item to register with waybar")
    registered = time.monotonic() - started
    # Registered is not yet drawn: the cup is visible once the bar shows pixels that differ from
    # the bar's own colour at the tray's end.
    def cup_pixels():
        path = user.screenshot("waybar")
        width, height = 120, 30
        crop = os.path.join(session.workdir, "waybar-tray.png")
        session.run(["convert", path, "-crop", f"{width}x{height}+{SCREEN[0] - width}+0",
                     "+repage", crop])
        grey = session.gray(crop, width, height)
        panel = max(set(grey), key=grey.count)
        cup = [i for i, level in enumerate(grey) if abs(level - panel) >= STANDS_OUT]
        if len(cup) < ENOUGH_PIXELS:
            return None
        xs, ys = [i % width for i in cup], [i // width for i in cup]
        centre = (SCREEN[0] - width + (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)
        return panel, len(cup), centre, path
    try:
        panel, count, cup, shot = wait_for(cup_pixels, 10,
                                           "the cup to stand out on waybar's dark bar")
    except Failure:
        path = os.path.join(session.workdir, "waybar.png")
        raise Failure(f"the cup does not stand out from waybar's dark bar; see {path}")
    visible = time.monotonic() - started
    if panel >= 96:
        raise Failure(f"waybar's bar is grey {panel}, not dark")
    check_visible_in_time(registered, "waybar (registered)")
    check_visible_in_time(visible, "waybar")
    ok(f"sway + waybar as uid {user.uid}: registered after {figure(registered)}, visible after "
       f"{figure(visible)}; {count} cup pixels stand out from the dark bar (grey {panel})")
    waybar_menu(session, user, shot, cup)
    process.send_signal(signal.SIGTERM)
    if wait_exit(process, 15, "wakecup after SIGTERM") != 0:
        raise Failure("wakecup did not exit 0 after SIGTERM")
    session.check_no_qt_warning()


def waybar_cup_on_bar(session, name, style, bar_greys, check_choice=False):
    """wakecup on waybar styled with `style`, for a person whose GTK settings ask for no look
    (so nothing tells what the bar looks like): the cup's pixels stand out from the bar colour
    beside it. The icon is where a screenshot with the item differs from one before it; the bar
    colour is the most common one in and just around that box, which is the tray's own
    background where it has one (Debian's blue) and the bar's where it has none."""
    user = WaylandUser(session, style=style, gtk_dark=False, name=name)
    user.env["XDG_CURRENT_DESKTOP"] = "sway"
    session.waylands.append(user)
    user.start()
    time.sleep(1)  # the bar has drawn itself
    before = session.gray(user.screenshot(name + "-before"), *SCREEN)
    session.log_count += 1
    session.wakecup_log = os.path.join(session.workdir, f"wakecup-{session.log_count}.out")
    process = user.spawn([session.wakecup], os.path.basename(session.wakecup_log))
    wait_for(lambda: re.search(r'string "[^"]*"', user.watcher("RegisteredStatusNotifierItems")),
             20, f"the item to register with waybar ({name})")
    measured = {}

    def cup_stands_out():
        path = user.screenshot(name)
        after = session.gray(path, *SCREEN)
        changed = [i for i in range(SCREEN[0] * 40) if abs(after[i] - before[i]) >= 24]
        if not changed:
            return None
        xs, ys = [i % SCREEN[0] for i in changed], [i // SCREEN[0] for i in changed]
        box = (min(xs), min(ys), max(xs) + 1, max(ys) + 1)
        around = [after[y * SCREEN[0] + x] for y in range(max(0, box[1] - 4), box[3] + 4)
                  for x in range(max(0, box[0] - 4), min(SCREEN[0], box[2] + 4))]
        bar = max(set(around), key=around.count)
        count = sum(1 for y in range(box[1], box[3]) for x in range(box[0], box[2])
                    if abs(after[y * SCREEN[0] + x] - bar) >= STANDS_OUT)
        measured.update(box=box, bar=bar, count=count, path=path)
        return count >= ENOUGH_PIXELS

    try:
        wait_for(cup_stands_out, 10, "the cup to stand out")
    except Failure:
        raise Failure(f"{name}: only {measured.get('count')} cup pixels stand out from the bar "
                      f"(grey {measured.get('bar')}) at {measured.get('box')}; see "
                      f"{measured.get('path')}")
    if not bar_greys[0] <= measured["bar"] <= bar_greys[1]:
        raise Failure(f"{name}: the bar beside the icon is grey {measured['bar']}, not within "
                      f"{bar_greys}: the measurement is not of the bar meant; see "
                      f"{measured['path']}")
    ok(f"{name}: {measured['count']} cup pixels stand out from the bar beside it (grey "
       f"{measured['bar']}) with GTK's default look")
    if check_choice:
        # The person's choice of a dark cup wins, rim and all, though it hardly shows here.
        user.run([session.wakecup, "icon-colour", "dark"])
        try:
            wait_for(lambda: not cup_stands_out(), 10, "the dark cup the person chose")
        except Failure:
            raise Failure(f"{name}: with the dark choice {measured['count']} cup pixels still "
                          f"stand out: the choice did not win; see {measured['path']}")
        user.run([session.wakecup, "icon-colour", "automatic"])
        wait_for(cup_stands_out, 10, "the outlined cup back after `icon-colour automatic`")
        ok(f"{name}: `wakecup icon-colour dark` wins (a plain dark cup), automatic brings the "
           f"outlined cup back")
    process.send_signal(signal.SIGTERM)
    if wait_exit(process, 15, "wakecup after SIGTERM") != 0:
        raise Failure("wakecup did not exit 0 after SIGTERM")
    session.check_no_qt_warning()
    user.stop()


def waybar_bars(session):
    with open(DEBIAN_WAYBAR_STYLE, encoding="utf-8") as file:
        debian = file.read()
    # Debian's style: a translucent dark bar and a blue tray (#2980b9, grey 114).
    waybar_cup_on_bar(session, "waybar-debian", debian, (100, 130))
    waybar_cup_on_bar(session, "waybar-grey", WAYBAR_GREY_STYLE, (60, 80), check_choice=True)


class Session(PanelSession):
    wayland = None

    def __init__(self, *args):
        super().__init__(*args)
        self.waylands = []

    def close(self):
        super().close()
        for user in [self.wayland, *self.waylands]:
            if user is not None:
                user.close()


def main():
    def run(session):
        session.start_x()
        session.start_bus()
        tint2_dark(session)
        polybar(session, DARK, "dark")
        polybar(session, LIGHT, "light")
        mate_panel_dark(session)
        panels_recoloured(session)
        icon_colour_wins(session)
        sway_waybar(session)
        waybar_bars(session)

    return tray_e2e.run_e2e(__doc__, TOOLS, "wakecup-contrast-e2e-", Session, run)


if __name__ == "__main__":
    sys.exit(main())
