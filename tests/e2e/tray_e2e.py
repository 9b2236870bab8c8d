#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""wakecup end to end in a real X11 tray.

Runs the program under Xvfb with a private session bus, a tray host (trayer) and a mock idle
inhibitor (python3-dbusmock), and drives it with xdotool the way a person would: click, hold,
right click, Escape, a tray restart, a second start, SIGTERM, and a tray that starts late. A
running timer's tooltip, read over the accessibility bus (at-spi2-core), must agree with
`wakecup status` and follow the shown minute.

    tray_e2e.py PATH/TO/wakecup

Set WAKECUP_E2E_KEEP=1 to keep the screenshots and logs of a passing run.
Exit status 0 when every check passed, 1 on the first failure, 77 when a tool is missing.
Every wait is bounded; nothing reads standard input.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REASON = "wakecup is keeping this computer awake"
# Hold times stay well away from the 0.45 s press-and-hold delay.
HOLD_SECONDS = 0.6
CLICK_SECONDS = 0.1
SETTLE_SECONDS = 1.5  # longer than any icon animation
# A generous bound on "the menu is not held up": a call that blocks waits for seconds.
MENU_BOUND_SECONDS = 0.2
TOOLS = ["Xvfb", "trayer", "xdotool", "import", "compare", "dbus-daemon", "dbus-send"]


class Failure(Exception):
    pass


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.05)


def ok(message):
    print(f"ok - {message}", flush=True)


class Session:
    """Xvfb, a private session bus, the mock inhibitor and the tray host, all cleaned up."""

    def __init__(self, wakecup, workdir):
        self.wakecup = wakecup
        self.workdir = workdir
        self.processes = []
        self.tray = None
        self.bus_pid = None
        self.menu_seconds = 0.0
        self.mock_log = os.path.join(workdir, "inhibitor.log")
        home = os.path.join(workdir, "home")
        runtime = os.path.join(workdir, "runtime")
        for path in (home, runtime):
            os.makedirs(path, mode=0o700, exist_ok=True)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_RUNTIME_DIR": runtime,
            "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(workdir, "no-system-bus"),
            "LANG": "C.UTF-8",
            # A sanitizer build must not fail on what Qt itself never frees.
            "LSAN_OPTIONS": "suppressions=" + os.path.join(HERE, os.pardir, "lsan.supp"),
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]

    # -- processes -------------------------------------------------------------------------------

    def spawn(self, argv, log_name, env=None, **kwargs):
        log = open(os.path.join(self.workdir, log_name), "ab")
        process = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, **kwargs)
        self.processes.append(process)
        return process

    def run(self, argv, timeout=10, env=None):
        return subprocess.run(argv, env=env or self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=timeout)

    def start_display(self):
        read_end, write_end = os.pipe()
        process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-noreset", "-nolisten",
             "tcp"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            pass_fds=(write_end,))
        self.processes.append(process)
        self.display = process
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        os.set_blocking(read_end, False)
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or process.poll() is not None:
                raise Failure("Xvfb did not start")
            try:
                chunk = os.read(read_end, 16)
            except BlockingIOError:
                time.sleep(0.05)
                continue
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def start_bus(self):
        result = self.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                           "--print-pid=1"])
        lines = result.stdout.split()
        if result.returncode != 0 or len(lines) < 2:
            raise Failure("could not start a private session bus: " + result.stderr)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = lines[0]
        self.bus_pid = int(lines[1])

    def start_inhibitor(self):
        self.spawn(["/usr/bin/python3", "-m", "dbusmock", "--session", "-l", self.mock_log,
                    "org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                    "org.freedesktop.PowerManagement.Inhibit"], "dbusmock.out")

        def registered():
            result = self.run(["dbus-send", "--session", "--print-reply",
                               "--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.NameHasOwner",
                               "string:org.freedesktop.PowerManagement"])
            return "boolean true" in result.stdout

        wait_for(registered, 15, "the mock inhibitor on the bus")
        for method, in_sig, out_sig, code in [("Inhibit", "ss", "u", "ret = 42"),
                                               ("UnInhibit", "u", "", "")]:
            result = self.run(["dbus-send", "--session", "--print-reply",
                               "--dest=org.freedesktop.PowerManagement",
                               "/org/freedesktop/PowerManagement/Inhibit",
                               "org.freedesktop.DBus.Mock.AddMethod",
                               "string:org.freedesktop.PowerManagement.Inhibit",
                               "string:" + method, "string:" + in_sig, "string:" + out_sig,
                               "string:" + code])
            if result.returncode != 0:
                raise Failure("could not set up the mock inhibitor: " + result.stderr)

    def start_mock(self, name, path, interface, log):
        process = self.spawn(["/usr/bin/python3", "-m", "dbusmock", "--session", "-l", log, name,
                              path, interface], os.path.basename(log) + ".out")
        wait_for(lambda: self.name_has_owner(name), 15, name + " on the bus")
        return process

    def name_has_owner(self, name):
        result = self.run(["dbus-send", "--session", "--print-reply",
                           "--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.NameHasOwner",
                           "string:" + name])
        return "boolean true" in result.stdout

    def mock_call(self, name, path, method, *arguments):
        result = self.run(["dbus-send", "--session", "--print-reply", "--dest=" + name, path,
                           method, *arguments])
        if result.returncode != 0:
            raise Failure(f"{method} on {name} failed: {result.stderr}")
        return result.stdout

    def start_tray_session(self):
        """Xvfb, a private session bus with a mock idle inhibitor, and trayer, given a moment to
        take the tray selection."""
        self.start_display()
        self.start_bus()
        self.start_inhibitor()
        self.start_tray()
        time.sleep(0.5)

    def start_tray(self):
        self.tray = self.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                                "request", "--height", "26"],
                               "trayer.out")

    def expose_tray(self):
        """Hides the tray's windows and shows them again, which makes every icon repaint."""
        found = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.tray.pid)])
        for window in found.stdout.split():
            self.run(["xdotool", "windowunmap", "--sync", window])
            self.run(["xdotool", "windowmap", "--sync", window])

    def stop_tray(self):
        if self.tray is not None:
            self.tray.terminate()
            self.tray.wait(timeout=10)
            self.tray = None

    def start_wakecup(self, env=None):
        return self.spawn([self.wakecup], "wakecup.out", env=env)

    def close(self):
        # SIGTERM first: Xvfb killed outright leaves its lock and socket behind in /tmp.
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    try:
                        process.wait(timeout=10)
                    except subprocess.TimeoutExpired:
                        pass
        if self.bus_pid:
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass

    # -- what is on the screen -------------------------------------------------------------------

    def windows(self, *criteria):
        result = self.run(["xdotool", "search", "--onlyvisible", *criteria])
        found = []
        for line in result.stdout.split():
            geometry = self.run(["xdotool", "getwindowgeometry", "--shell", line])
            values = dict(item.split("=", 1) for item in geometry.stdout.split() if "=" in item)
            if {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys():
                found.append((int(line), int(values["X"]), int(values["Y"]),
                              int(values["WIDTH"]), int(values["HEIGHT"])))
        return found

    def icon(self):
        """The docked icon: a small visible wakecup window inside the tray's panel."""
        for window in self.windows("--classname", "^wakecup$"):
            _, x, y, width, height = window
            if 16 <= width <= 40 and 16 <= height <= 40 and y < 30:
                return window
        return None

    def menu_is_open(self):
        return any(height > 60 for (_, _, _, _, height) in self.windows("--classname", "^wakecup$"))

    def snapshot(self, icon, name):
        _, x, y, width, height = icon
        path = os.path.join(self.workdir, name + ".png")
        result = self.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                           "+repage", path])
        if result.returncode != 0:
            raise Failure("screenshot failed: " + result.stderr)
        return path

    def difference(self, first, second):
        """How many pixels of the drawing differ between two screenshots. Both are reduced to
        ink and paper first, so a tray that repaints its own background a shade lighter (as
        trayer does after a restart) does not count as a change of the icon."""
        inked = []
        for path in (first, second):
            ink = path[:-4] + "-ink.png"
            self.run(["convert", path, "-colorspace", "Gray", "-threshold", "50%", ink])
            inked.append(ink)
        result = self.run(["compare", "-metric", "AE", inked[0], inked[1], "null:"])
        try:
            return int(float(result.stderr.split()[0]))
        except (IndexError, ValueError):
            raise Failure("compare failed: " + result.stderr)

    def screenshot_all(self, name):
        self.run(["import", "-window", "root", os.path.join(self.workdir, name + ".png")])

    # -- what a person does ----------------------------------------------------------------------

    def press(self, icon, button, seconds):
        window = str(icon[0])
        self.run(["xdotool", "mousemove", "--window", window, str(icon[3] // 2),
                  str(icon[4] // 2)])
        self.run(["xdotool", "mousedown", str(button)])
        time.sleep(seconds)
        self.run(["xdotool", "mouseup", str(button)])

    def move_away(self):
        self.run(["xdotool", "mousemove", "20", "400"])

    def key(self, name):
        self.run(["xdotool", "key", name])

    # -- the mock's record -------------------------------------------------------------------------

    def inhibitor_calls(self):
        try:
            with open(self.mock_log, encoding="utf-8") as log:
                lines = log.read().splitlines()
        except FileNotFoundError:
            return []
        calls = []
        for line in lines:
            parts = line.split(" ", 2)
            if len(parts) >= 2 and parts[1] in ("Inhibit", "UnInhibit"):
                calls.append((parts[1], parts[2] if len(parts) > 2 else ""))
        return calls


def wait_exit(process, timeout, what):
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{what} did not exit within {timeout} s")


def scenario(session):
    session.start_tray_session()

    wakecup = session.start_wakecup()
    icon = wait_for(session.icon, 15, "the icon to dock in the tray")
    ok(f"the icon docks ({icon[3]}x{icon[4]} at {icon[1]},{icon[2]})")
    time.sleep(SETTLE_SECONDS)
    session.move_away()
    off = session.snapshot(icon, "off")

    # A short click takes the lock and fills the cup.
    session.press(icon, 1, CLICK_SECONDS)
    calls = wait_for(lambda: [c for c in session.inhibitor_calls() if c[0] == "Inhibit"], 10,
                     "the inhibitor lock")
    if REASON not in calls[0][1]:
        raise Failure(f"the lock was taken with {calls[0][1]!r}, not the reason {REASON!r}")
    ok(f"a click takes the inhibitor lock: {calls[0][1]}")
    session.move_away()
    time.sleep(SETTLE_SECONDS)
    on = session.snapshot(icon, "on")
    changed = session.difference(off, on)
    if changed < 10:
        raise Failure(f"the icon did not change after the click ({changed} pixels)")
    ok(f"the icon changes after the click ({changed} pixels)")

    # Frames go straight to the window; an expose must show the latest, not an older picture.
    session.expose_tray()
    time.sleep(0.5)
    exposed = session.snapshot(icon, "exposed")
    if session.difference(on, exposed) > 5:
        raise Failure("after an expose the icon shows another picture")
    ok("after an expose the icon shows the same picture")
    before = session.inhibitor_calls()

    # Holding opens the menu and changes no mode.
    session.press(icon, 1, HOLD_SECONDS)
    wait_for(session.menu_is_open, 5, "the menu after a hold")
    session.screenshot_all("menu-after-hold")
    ok("a hold opens the menu")
    session.key("Escape")
    wait_for(lambda: not session.menu_is_open(), 5, "the menu to close on Escape")
    ok("Escape closes the menu")
    session.move_away()
    time.sleep(SETTLE_SECONDS)
    if session.inhibitor_calls() != before:
        raise Failure("the hold changed the mode: " + repr(session.inhibitor_calls()[len(before):]))
    after_hold = session.snapshot(icon, "after-hold")
    if session.difference(on, after_hold) > 5:
        raise Failure("the icon changed after the hold")
    ok("the hold changes no mode")

    # A right click opens the menu too.
    session.menu_seconds = time_menu(session, icon)
    ok(f"a right click opens the menu ({session.menu_seconds * 1000:.0f} ms to the first look "
       "that finds it)")
    session.key("Escape")
    wait_for(lambda: not session.menu_is_open(), 5, "the menu to close on Escape")
    if session.inhibitor_calls() != before:
        raise Failure("the right click changed the mode")
    ok("Escape closes it; the mode is unchanged")

    # The tray host restarts: the icon comes back, still showing the mode.
    session.stop_tray()
    wait_for(lambda: session.icon() is None, 10, "the icon to leave with the tray")
    session.start_tray()
    icon = wait_for(session.icon, 15, "the icon to come back to the restarted tray")
    session.move_away()
    time.sleep(SETTLE_SECONDS)
    back = session.snapshot(icon, "back")
    from_on, from_off = session.difference(on, back), session.difference(off, back)
    if from_off < 10 or from_on >= from_off:
        raise Failure("the icon that came back does not show the mode")
    ok("the tray host restarts and the icon comes back")

    # A second start asks the running one for the settings panel and leaves.
    second = session.start_wakecup()
    status = wait_exit(second, 15, "the second start")
    if status != 0:
        raise Failure(f"the second start exited with {status}")
    wait_for(lambda: session.windows("--name", "^wakecup Settings$"), 10, "the settings panel")
    ok("a second start shows the settings panel of the first and exits 0")

    # SIGTERM ends it like Quit: the lock is given back, the status is 0.
    wakecup.send_signal(signal.SIGTERM)
    status = wait_exit(wakecup, 15, "wakecup after SIGTERM")
    if status != 0:
        raise Failure(f"wakecup exited with {status} after SIGTERM")
    released = [c for c in session.inhibitor_calls() if c[0] == "UnInhibit"]
    if not released or "42" not in released[-1][1]:
        raise Failure("SIGTERM did not release the lock: " + repr(session.inhibitor_calls()))
    ok("SIGTERM releases the lock and exits 0")

    # Started before any tray: the icon appears once one starts.
    session.stop_tray()
    late = session.start_wakecup()
    time.sleep(1.5)
    if late.poll() is not None:
        raise Failure(f"wakecup without a tray exited with {late.returncode}")
    if session.icon() is not None:
        raise Failure("an icon is shown with no tray")
    session.start_tray()
    icon = wait_for(session.icon, 15, "the icon in a tray started after wakecup")
    ok("a tray started after wakecup gets the icon")

    # Ctrl+Q, shown beside "Quit wakecup", ends the program with status 0 while the menu is open.
    session.press(icon, 3, CLICK_SECONDS)
    wait_for(session.menu_is_open, 5, "the menu after a right click")
    session.key("ctrl+q")
    status = wait_exit(late, 15, "wakecup after Ctrl+Q in its menu")
    if status != 0:
        raise Failure(f"Ctrl+Q in the menu ended with status {status}")
    ok("Ctrl+Q in the open menu quits with status 0")

    # No graphical session: one clear line and a failure status.
    bare = {k: v for k, v in session.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    result = session.run([session.wakecup], env=bare, timeout=15)
    lines = result.stderr.strip().splitlines()
    if result.returncode == 0 or len(lines) != 1 or "graphical session" not in lines[0]:
        raise Failure(f"without a display: status {result.returncode}, stderr {result.stderr!r}")
    ok(f"without a display it says so and fails: {lines[0]}")

    # A display that does not answer: one plain line and status 1, not the toolkit's abort.
    dead = dict(bare, DISPLAY=":65000")
    result = session.run([session.wakecup], env=dead, timeout=15)
    lines = result.stderr.strip().splitlines()
    if result.returncode != 1 or not lines or "cannot connect" not in lines[-1]:
        raise Failure(f"with no X server: status {result.returncode}, stderr {result.stderr!r}")
    ok(f"with a display that does not answer it says so and fails: {lines[-1]}")


def time_menu(session, icon):
    """Right-clicks the icon and returns the seconds from the release of the button to the first
    look (some tens of milliseconds of xdotool each) that finds the menu open."""
    session.press(icon, 3, CLICK_SECONDS)
    released = time.monotonic()
    wait_for(session.menu_is_open, 5, "the menu after a right click")
    return time.monotonic() - released


def logged_calls(log, method):
    """The argument texts of every call of `method` in a mock's log."""
    try:
        with open(log, encoding="utf-8") as lines:
            return [parts[2] if len(parts) > 2 else "" for parts in
                    (line.split(" ", 2) for line in lines.read().splitlines())
                    if len(parts) >= 2 and parts[1] == method]
    except FileNotFoundError:
        return []


# What AT-SPI (the accessibility bus) shows of wakecup: each object's role, name and description,
# one tab-separated line each. The tray icon's description is its tooltip; a shown tooltip is an
# object of its own, role "tool tip".
ACCESSIBLE_TEXTS = r"""
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

def walk(node):
    yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child)

desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None and app.get_name() == "wakecup":
        for node in walk(app):
            print("\t".join((node.get_role_name(), node.get_name() or "",
                             node.get_description() or "")))
"""
ATSPI_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def accessible_texts(session):
    """(role, name, description) of every object wakecup shows on the accessibility bus."""
    result = session.run(["/usr/bin/python3", "-c", ACCESSIBLE_TEXTS], timeout=20)
    if result.returncode != 0:
        raise Failure("reading the accessibility bus failed: " + result.stderr[-500:])
    return [tuple((line.split("\t") + ["", ""])[:3]) for line in result.stdout.splitlines()]


def icon_tooltip(session):
    """The X11 tray icon's tooltip: the description of the one object (the icon) that has one."""
    found = [description for role, _, description in accessible_texts(session)
             if role not in ("application", "tool tip") and description]
    if len(found) > 1:
        raise Failure(f"more than one object with a description: {found!r}")
    return found[0] if found else None


def shown_tooltip(session):
    found = [name for role, name, _ in accessible_texts(session) if role == "tool tip"]
    return found[0] if found else None


def hover(session, icon):
    """The pointer onto the cup, in two steps so that Qt sees it enter and rest."""
    for x in (icon[3] // 2 - 2, icon[3] // 2):
        session.run(["xdotool", "mousemove", "--window", str(icon[0]), str(x), str(icon[4] // 2)])
        time.sleep(0.2)


def minutes_in(status):
    """The whole minutes left in `wakecup status`'s first line ("Keep Awake, 2m4s left")."""
    first = status.splitlines()[0] if status else ""
    if not first.endswith(" left") or "h" in first:
        raise Failure(f"`wakecup status` shows no minutes left: {status!r}")
    left = first.rsplit(", ", 1)[-1][:-len(" left")]
    return int(left.split("m")[0]) if "m" in left else 0


def time_left_reading(session):
    """The icon's tooltip and `wakecup status`, read until a reading does not straddle a change
    of the shown minute: (tooltip, status)."""
    for _ in range(5):
        before = session.run([session.wakecup, "status"]).stdout
        tooltip = icon_tooltip(session)
        after = session.run([session.wakecup, "status"]).stdout
        if minutes_in(before) == minutes_in(after):
            return tooltip, after
    raise Failure("`wakecup status` kept changing its minute while the tooltip was read")


def timer_tooltip_scenario(session):
    """A running timer on the X11 tray: the icon's tooltip and `wakecup status` show the same
    time left, and both move on when the shown minute changes. The timer is set a few seconds
    past a whole minute, so that change comes at once; the tooltip is read over AT-SPI."""
    if not os.path.exists(ATSPI_LAUNCHER) or session.run(
            ["/usr/bin/python3", "-c", "import gi; gi.require_version('Atspi', '2.0')"]
    ).returncode != 0:
        print("skipped: the X11 tooltip against `wakecup status` (no at-spi2-core or "
              "gir1.2-atspi-2.0)", flush=True)
        return
    launcher = session.spawn([ATSPI_LAUNCHER], "at-spi-bus-launcher.out")
    wait_for(lambda: session.name_has_owner("org.a11y.Bus"), 15, "the accessibility bus")
    wakecup = session.start_wakecup(dict(session.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
    icon = wait_for(session.icon, 15, "the icon to dock in the tray")
    wait_for(lambda: icon_tooltip(session) == "Sleep allowed", 15,
             "the icon's tooltip on the accessibility bus")

    result = session.run([session.wakecup, "on", "2m8s"])
    if result.returncode != 0:
        raise Failure(f"`wakecup on 2m8s` failed: {result.stderr}")
    readings = []
    for left in (2, 1):
        # The icon's tooltip is refreshed by a timer of its own, so it may trail `status` a moment.
        deadline = time.monotonic() + 15
        while True:
            tooltip, status = time_left_reading(session)
            if minutes_in(status) == left and tooltip in status.splitlines():
                break
            if time.monotonic() > deadline:
                raise Failure(f"waiting for {left}m left: tooltip {tooltip!r}, status {status!r}")
            time.sleep(0.2)
        if tooltip != f"Keeping the computer awake for {left}m":
            raise Failure(f"with {left}m left the tooltip is {tooltip!r}")
        readings.append(tooltip)
        if left == 2:
            # Someone reading the tooltip as the minute changes sees the new time in place.
            hover(session, icon)
            shown = wait_for(lambda: shown_tooltip(session), 10, "the tooltip after a hover")
            if shown != tooltip:
                raise Failure(f"hovering the cup shows {shown!r}, not {tooltip!r}")
        else:
            shown = wait_for(lambda: shown_tooltip(session) == tooltip and tooltip, 5,
                             f"the tooltip on the screen to read {tooltip!r}")
    ok(f"a running timer's X11 tooltip and `wakecup status` agree and follow the minute: "
       f"{readings[0]!r}, then {readings[1]!r}, also in the tooltip on the screen")

    # As a person reads it: hovering the cup shows that text.
    session.move_away()
    wait_for(lambda: shown_tooltip(session) is None, 15, "no tooltip shown")
    hover(session, icon)
    shown = wait_for(lambda: shown_tooltip(session), 10, "the tooltip after a hover")
    if shown != readings[1]:
        raise Failure(f"hovering the cup shows {shown!r}, not {readings[1]!r}")
    ok(f"hovering the cup shows it: {shown!r}")
    session.move_away()

    wakecup.send_signal(signal.SIGTERM)
    if wait_exit(wakecup, 15, "wakecup after SIGTERM") != 0:
        raise Failure("wakecup did not exit 0")
    launcher.terminate()  # it ends the accessibility bus it started
    wait_exit(launcher, 10, "the accessibility bus launcher")


def stuck_service_scenario(session):
    """A session manager that never answers Inhibit: the icon still animates and the menu still
    opens at once, and the lock follows once another session manager takes the name."""
    name, path = "org.gnome.SessionManager", "/org/gnome/SessionManager"
    stuck = session.start_mock(name, path, name, os.path.join(session.workdir, "stuck.log"))
    session.mock_call(name, path, "org.freedesktop.DBus.Mock.AddMethod", "string:" + name,
                      "string:Inhibit", "string:susu", "string:u",
                      "string:import time; time.sleep(600)")
    wakecup = session.start_wakecup()
    icon = wait_for(session.icon, 15, "the icon to dock in the tray")
    session.move_away()
    time.sleep(SETTLE_SECONDS)
    off = session.snapshot(icon, "stuck-off")

    session.press(icon, 1, CLICK_SECONDS)
    session.move_away()
    time.sleep(SETTLE_SECONDS)
    changed = session.difference(off, session.snapshot(icon, "stuck-on"))
    if changed < 10:
        raise Failure(f"with the session manager stuck, a click did not change the icon "
                      f"({changed} pixels)")
    ok(f"with the session manager stuck, a click still changes the icon ({changed} pixels)")

    # Against the same measure with nothing stuck, so that the looks' own cost cancels out.
    took = time_menu(session, icon)
    if took - session.menu_seconds > MENU_BOUND_SECONDS:
        raise Failure(f"the menu took {took * 1000:.0f} ms to open behind the stuck service, "
                      f"against {session.menu_seconds * 1000:.0f} ms with nothing stuck")
    ok(f"the menu still opens at once ({took * 1000:.0f} ms, against "
       f"{session.menu_seconds * 1000:.0f} ms with nothing stuck)")
    session.key("Escape")
    wait_for(lambda: not session.menu_is_open(), 5, "the menu to close on Escape")

    # Another session manager replaces the stuck one: the lock is taken from it.
    stuck.kill()
    stuck.wait(timeout=10)
    wait_for(lambda: not session.name_has_owner(name), 10, "the stuck service to leave")
    fresh_log = os.path.join(session.workdir, "fresh.log")
    session.start_mock(name, path, name, fresh_log)
    session.mock_call(name, path, "org.freedesktop.DBus.Mock.AddMethod", "string:" + name,
                      "string:Inhibit", "string:susu", "string:u", "string:ret = 7")
    session.mock_call(name, path, "org.freedesktop.DBus.Mock.AddMethod", "string:" + name,
                      "string:Uninhibit", "string:u", "string:", "string:")
    calls = wait_for(lambda: logged_calls(fresh_log, "Inhibit"), 10,
                     "the lock from the session manager that took over")
    if REASON not in calls[0]:
        raise Failure(f"the new session manager's lock was taken with {calls[0]!r}")
    ok("the lock follows when another session manager takes over")

    wakecup.send_signal(signal.SIGTERM)
    if wait_exit(wakecup, 15, "wakecup after SIGTERM") != 0:
        raise Failure("wakecup did not exit 0")
    if not any("7" in c for c in logged_calls(fresh_log, "Uninhibit")):
        raise Failure("SIGTERM did not give the new session manager's lock back")
    ok("SIGTERM gives that lock back and exits 0")


def registered_items(log):
    """The names under which items registered with the mock watcher, in order."""
    try:
        with open(log, encoding="utf-8") as lines:
            return [line.split()[-1].strip('"') for line in lines
                    if "RegisterStatusNotifierItem" in line]
    except FileNotFoundError:
        return []


def status_notifier_scenario(session):
    """No X11 tray but a StatusNotifierItem host: clicks and the menu arrive through the host."""
    session.stop_tray()
    watcher = "org.kde.StatusNotifierWatcher"
    log = os.path.join(session.workdir, "watcher.log")
    session.start_mock(watcher, "/StatusNotifierWatcher", watcher, log)
    session.mock_call(watcher, "/StatusNotifierWatcher", "org.freedesktop.DBus.Mock.AddProperty",
                      "string:" + watcher, "string:IsStatusNotifierHostRegistered",
                      "variant:boolean:true")
    session.mock_call(watcher, "/StatusNotifierWatcher", "org.freedesktop.DBus.Mock.AddMethod",
                      "string:" + watcher, "string:RegisterStatusNotifierItem", "string:s",
                      "string:", "string:")
    start = len(session.inhibitor_calls())
    wakecup = session.start_wakecup()

    item = wait_for(lambda: registered_items(log)[0:], 15,
                    "the item to register with the watcher")[-1]
    ok(f"with only a StatusNotifierItem host, the item registers as {item}")
    if item.startswith("/"):
        raise Failure("the item registered by path only; cannot address it")
    session.mock_call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate",
                      "int32:600", "int32:10")
    wait_for(lambda: any(c[0] == "Inhibit" for c in session.inhibitor_calls()[start:]), 10,
             "the lock after the host's Activate")
    ok("the host's Activate cycles the mode (the lock is taken)")
    session.mock_call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.ContextMenu",
                      "int32:600", "int32:10")
    wait_for(session.menu_is_open, 5, "the menu after the host's ContextMenu")
    session.key("Escape")
    wait_for(lambda: not session.menu_is_open(), 5, "the menu to close on Escape")
    ok("the host's ContextMenu opens the menu; Escape closes it")
    wakecup.send_signal(signal.SIGTERM)
    if wait_exit(wakecup, 15, "wakecup after SIGTERM") != 0:
        raise Failure("wakecup did not exit 0")
    if not any(c[0] == "UnInhibit" for c in session.inhibitor_calls()[start:]):
        raise Failure("SIGTERM did not release the lock")
    ok("SIGTERM releases the lock and exits 0")


def display_death_scenario(session):
    """The X server goes away under a keep-awake: the stop sequence still gives the lock back."""
    log = os.path.join(session.workdir, "watcher.log")
    before = len(registered_items(log))
    start = len(session.inhibitor_calls())
    wakecup = session.start_wakecup()
    item = wait_for(lambda: registered_items(log)[before:], 15, "the item to register")[-1]
    session.mock_call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate",
                      "int32:600", "int32:10")
    wait_for(lambda: any(c[0] == "Inhibit" for c in session.inhibitor_calls()[start:]), 10,
             "the lock after the host's Activate")
    session.display.terminate()
    wait_exit(wakecup, 15, "wakecup after the X server went away")
    if not any(c[0] == "UnInhibit" for c in session.inhibitor_calls()[start:]):
        raise Failure("the lock was not given back when the X server went away")
    ok("when the X server goes away, the stop sequence gives the lock back")


def run_e2e(doc, tools, prefix, make_session, run, failures=(Failure, subprocess.TimeoutExpired)):
    """The command line every end-to-end script shares: check the tools, run `run(session)` in a
    fresh work directory, keep the screenshots and logs when something fails (or when
    WAKECUP_E2E_KEEP is set). Returns the exit status (77: skipped)."""
    if len(sys.argv) != 2:
        print(doc.strip(), file=sys.stderr)
        return 2
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing or subprocess.run(["/usr/bin/python3", "-c", "import dbusmock"],
                                 capture_output=True).returncode != 0:
        print("skipped: missing " + " ".join(missing or ["python3-dbusmock"]))
        return 77
    workdir = tempfile.mkdtemp(prefix=prefix)
    session = make_session(os.path.abspath(sys.argv[1]), workdir)
    try:
        run(session)
    except failures as failure:
        try:
            session.screenshot_all("failure")
        except Exception:  # the display may be gone
            pass
        print(f"FAIL - {failure}\n(screenshots and logs kept in {workdir})", flush=True)
        session.close()
        return 1
    session.close()
    if os.environ.get("WAKECUP_E2E_KEEP"):
        print(f"screenshots and logs kept in {workdir}")
    else:
        shutil.rmtree(workdir, ignore_errors=True)
    print("all checks passed")
    return 0


def main():
    def run(session):
        scenario(session)
        timer_tooltip_scenario(session)
        stuck_service_scenario(session)
        status_notifier_scenario(session)
        display_death_scenario(session)

    return run_e2e(__doc__, TOOLS, "wakecup-e2e-", Session, run)

if __name__ == "__main__":
    sys.exit(main())
