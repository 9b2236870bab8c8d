#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""wakecup's memory after a dialog: once an alert or the about panel has closed, the resident set
is back within 2 MB of what it was before the dialog opened.

Runs the real program three times: under Xvfb (Qt's xcb platform) with trayer as the tray; in
sway (headless backend, as an unprivileged user) with waybar as the tray (Qt's Wayland platform,
frames drawn by sway); and in GNOME Shell (43 or 48) headless under gnome-session with the
AppIndicator extension (mutter offers no xdg-decoration: Qt would draw the frames with its EGL
integration, so wakecup shows its dialogs from a child process there). In each, an alert is opened by asking
for the closed-lid mode and answered; then the about panel is opened the way a second start opens
it and closed the way a window manager closes a window. Each dialog is opened twice: the first
time may read library code and fonts into memory (clean file pages), but must keep no private
memory (RssAnon + RssShmem); the second time must keep nothing. VmRSS is read from /proc before,
while open and after. On Wayland the tray process must not have mapped Mesa's GL driver either;
on GNOME every dialog must come from a child process that has ended once the dialog closed.

    dialog_memory_e2e.py PATH/TO/wakecup

Prints the measured figures. Set WAKECUP_E2E_KEEP=1 to keep the logs of a passing run. Exit
status 0 when every check passed, 1 on the first failure, 77 when a tool is missing.
"""

import ctypes
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time

import desktop_session
import gnome_e2e
import panel_contrast_e2e
import tray_e2e
from tray_e2e import Failure, ok, wait_exit, wait_for

TOOLS = ["Xvfb", "xdotool", "trayer", "dbus-daemon", "dbus-send", "sway", "swaymsg", "waybar",
         "setpriv", *gnome_e2e.TOOLS]
# The bound the program has to meet, and what reading a resident set a moment apart can differ
# by without anything being kept (lazily touched pages of the libraries, the allocator's top).
BOUND_KB = 2048
SLACK_KB = 512
SETTINGS_TITLE = "wakecup Settings"
# The GL stack that Qt's own window frames pull in on Wayland.
GL_LIBRARIES = re.compile(r"libLLVM|/dri/|libEGL_mesa|libgallium")
SWAY_CONFIG = """
output HEADLESS-1 resolution 640x480 position 0 0 bg #808080 solid_color
xwayland disable
bar {
  swaybar_command waybar
}
"""


def memory_kb(pid):
    """(VmRSS, the private part of it: RssAnon + RssShmem) in kB."""
    values = {}
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            name, _, rest = line.partition(":")
            if name in ("VmRSS", "RssAnon", "RssShmem"):
                values[name] = int(rest.split()[0])
    if len(values) != 3:
        raise Failure(f"no memory figures for process {pid}")
    return values["VmRSS"], values["RssAnon"] + values["RssShmem"]


def settled_kb(pid):
    """memory_kb() once it stops moving: two readings half a second apart within 64 kB (at most
    10 s of waiting; the last reading otherwise)."""
    previous = memory_kb(pid)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        time.sleep(0.5)
        current = memory_kb(pid)
        if all(abs(a - b) <= 64 for a, b in zip(current, previous)):
            return current
        previous = current
    return previous


def gl_mapped(pid):
    with open(f"/proc/{pid}/maps", encoding="utf-8", errors="replace") as maps:
        return sorted({line.split()[-1] for line in maps if GL_LIBRARIES.search(line)})


def mb(kb):
    return f"{kb / 1024:.1f} MB"


def check_dialog(what, platform, pid, open_dialog, close_dialog):
    """Opens and closes the dialog twice. The first time it may touch library code and fonts no
    window had needed (clean file pages, shared and reclaimable), but it may keep no private
    memory; the second time it may keep nothing at all."""
    before = settled_kb(pid)
    figures = []
    for _ in range(2):
        open_dialog()
        during = settled_kb(pid)
        close_dialog()
        figures.append((during, settled_kb(pid)))
    (first_open, first_after), (_, second_after) = figures
    ok(f"measured: {platform}, {what}: VmRSS {mb(before[0])} before, {mb(first_open[0])} open, "
       f"{mb(first_after[0])} after, {mb(second_after[0])} after a second time; private "
       f"{mb(before[1])} before, {mb(first_open[1])} open, {mb(first_after[1])} after")
    kept = first_after[1] - before[1]
    if kept > BOUND_KB + SLACK_KB:
        raise Failure(f"{platform}: the {what} kept {kept} kB of private memory after it closed "
                      f"(bound {BOUND_KB} kB + {SLACK_KB} kB slack)")
    kept = second_after[0] - first_after[0]
    if kept > BOUND_KB + SLACK_KB:
        raise Failure(f"{platform}: the {what} opened again kept {kept} kB more resident "
                      f"(bound {BOUND_KB} kB + {SLACK_KB} kB slack)")


def ask_closed_lid(run):
    """`wakecup on --closed-lid` in the background: it waits for the alert to be answered."""
    box = {}
    thread = threading.Thread(target=lambda: box.update(result=run(["on", "--closed-lid"])))
    thread.start()
    return thread, box


def finish_asking(thread, box, platform):
    thread.join(40)
    result = box.get("result")
    if thread.is_alive() or result is None or result.returncode != 1:
        raise Failure(f"{platform}: on --closed-lid after the alert was answered: {result}")


def check_dialogs(platform, pid, run, windows, close):
    """The alert, then the about panel, each opened and closed twice through check_dialog, on a
    Wayland desktop where `windows(title)` lists the windows with that title and `close(title)`
    closes one as its close button does."""
    def open_panel():
        second = run([])
        if second.returncode != 0:
            raise Failure(f"a second start on {platform} exited {second.returncode}: "
                          f"{second.stderr}")
        wait_for(lambda: windows(SETTINGS_TITLE), 15, f"the about panel on {platform}")

    def close_panel():
        close(SETTINGS_TITLE)
        wait_for(lambda: not windows(SETTINGS_TITLE), 10, f"the about panel on {platform} to close")

    asking = []

    def open_alert():
        asking.append(ask_closed_lid(run))
        wait_for(lambda: windows("wakecup"), 15, f"the alert on {platform}")

    def answer_alert():
        close("wakecup")
        finish_asking(*asking.pop(), platform)
        wait_for(lambda: not windows("wakecup"), 10, f"the alert on {platform} to close")

    check_dialog("alert", platform, pid, open_alert, answer_alert)
    check_dialog("about panel", platform, pid, open_panel, close_panel)


def check_no_qt_warning(log, platform, is_path=True):
    if is_path:
        with open(log, encoding="utf-8", errors="replace") as file:
            log = file.read()
    warnings = [line for line in log.splitlines()
                if panel_contrast_e2e.QT_WARNING.search(line) or line.startswith("qt.")]
    if warnings:
        raise Failure(f"Qt warnings on {platform}: " + " | ".join(warnings[:5]))
    ok(f"no Qt warning on {platform}")


# -- X11 ---------------------------------------------------------------------------------------

class X11Session(tray_e2e.Session):
    """The tray session, plus closing a window the way a window manager does."""

    def close_window(self, window):
        """What a window manager's close button does: WM_DELETE_WINDOW to the client."""
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                        ("pad", ctypes.c_long * 12)]  # XEvent is 24 longs

        display = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        if not display:
            raise Failure("cannot open the X display to close a window")
        try:
            event = ClientMessage()
            event.type = 33  # ClientMessage
            event.window = window
            event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.format = 32
            event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            event.data[1] = 0  # CurrentTime
            x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
            x11.XFlush(display)
        finally:
            x11.XCloseDisplay(display)

    def screenshot_all(self, name):
        pass


def x11_dialogs(session):
    session.start_display()
    session.start_bus()
    session.start_tray()
    wakecup = session.start_wakecup()
    run = lambda arguments: session.run([session.wakecup, *arguments], timeout=40)
    wait_for(lambda: run(["status"]).returncode == 0, 20, "wakecup to take commands")
    wait_for(session.icon, 20, "the icon in the tray")
    pid = wakecup.pid

    def open_panel():
        second = run([])
        if second.returncode != 0:
            raise Failure(f"a second start exited {second.returncode}: {second.stderr}")
        wait_for(lambda: session.windows("--name", f"^{SETTINGS_TITLE}$"), 15, "the about panel")

    def close_panel():
        session.close_window(session.windows("--name", f"^{SETTINGS_TITLE}$")[0][0])
        wait_for(lambda: not session.windows("--name", f"^{SETTINGS_TITLE}$"), 10,
                 "the about panel to close")

    asking = []
    alerts = lambda: [w for w in session.windows("--classname", "^wakecup$") if w[4] > 60]

    def open_alert():
        asking.append(ask_closed_lid(run))
        wait_for(alerts, 15, "the alert")

    def answer_alert():
        session.run(["xdotool", "windowfocus", "--sync", str(alerts()[0][0])])
        session.key("Escape")
        finish_asking(*asking.pop(), "X11")
        wait_for(lambda: not alerts(), 10, "the alert to close")

    check_dialog("alert", "X11", pid, open_alert, answer_alert)
    check_dialog("about panel", "X11", pid, open_panel, close_panel)

    wakecup.send_signal(signal.SIGTERM)
    if wait_exit(wakecup, 15, "wakecup after SIGTERM") != 0:
        raise Failure("wakecup on X11 did not exit 0")
    check_no_qt_warning(os.path.join(session.workdir, "wakecup.out"), "X11")


# -- Wayland -----------------------------------------------------------------------------------

def sway_windows(user, title):
    result = user.run(["swaymsg", "-t", "get_tree", "--raw"])
    if result.returncode != 0:
        raise Failure("swaymsg get_tree: " + result.stderr)
    found = []

    def walk(node):
        if node.get("type") in ("con", "floating_con") and node.get("name") == title:
            found.append(node)
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child)

    walk(json.loads(result.stdout))
    return found


def sway_close(user, title):
    """What a close binding does: xdg_toplevel.close to the client."""
    result = user.run(["swaymsg", f'[title="^{re.escape(title)}$"] kill'])
    if result.returncode != 0:
        raise Failure("swaymsg kill: " + result.stdout + result.stderr)


def wayland_dialogs(session):
    user = panel_contrast_e2e.WaylandUser(session)
    session.wayland = user
    # Without X clients, and without taking an X display number from anyone.
    config = os.path.join(user.env["XDG_CONFIG_HOME"], "sway", "config")
    with open(config, "w", encoding="utf-8") as file:
        file.write(SWAY_CONFIG)
    user.start()
    sockets = [name for name in os.listdir(user.runtime) if name.startswith("sway-ipc.")]
    if not sockets:
        raise Failure("sway's IPC socket is missing")
    user.env["SWAYSOCK"] = os.path.join(user.runtime, sockets[0])
    wakecup = user.spawn([session.wakecup], "wakecup-wayland.out")
    run = lambda arguments: user.run([session.wakecup, *arguments], timeout=40)
    wait_for(lambda: run(["status"]).returncode == 0, 20, "wakecup on Wayland to take commands")
    wait_for(lambda: re.search(r'string "[^"]*"', user.watcher("RegisteredStatusNotifierItems")),
             20, "the item to register with waybar")
    pid = wakecup.pid
    check_dialogs("Wayland", pid, run, lambda title: sway_windows(user, title),
                  lambda title: sway_close(user, title))

    mapped = gl_mapped(pid)
    if mapped:
        raise Failure("on Wayland the dialogs mapped the GL stack: " + ", ".join(mapped))
    ok("on Wayland the dialogs are drawn without mapping Mesa's GL driver")

    wakecup.send_signal(signal.SIGTERM)
    if wait_exit(wakecup, 15, "wakecup on Wayland after SIGTERM") != 0:
        raise Failure("wakecup on Wayland did not exit 0")
    check_no_qt_warning(os.path.join(session.workdir, "wakecup-wayland.out"), "Wayland")


# -- GNOME -------------------------------------------------------------------------------------

# A shell extension of this run's own: lists the shell's windows (pid and title) and closes one
# the way its title bar's close button does (meta_window_delete: xdg_toplevel.close).
WINDOWS_EXTENSION = "wakecup-e2e-windows@wakecup.github.io"
WINDOWS_SERVICE = "io.github.wakecup.E2EWindows"
WINDOWS_SERVICE_JS = """
const IFACE = `<node><interface name="io.github.wakecup.E2EWindows">
  <method name="List"><arg type="as" direction="out"/></method>
  <method name="Close"><arg type="s" direction="in"/><arg type="i" direction="out"/></method>
</interface></node>`;
const windows = () => global.get_window_actors().map(actor => actor.meta_window);
const service = {
    List: () => windows().map(w => `${w.get_pid()} ${w.get_title()}`),
    Close: title => windows().filter(w => w.get_title() === title)
        .map(w => w.delete(global.get_current_time())).length,
};
let exported = null;
let owner = 0;
function enable() {
    exported = Gio.DBusExportedObject.wrapJSObject(IFACE, service);
    exported.export(Gio.DBus.session, '/io/github/wakecup/E2EWindows');
    owner = Gio.bus_own_name(Gio.BusType.SESSION, 'io.github.wakecup.E2EWindows', 0, null, null,
                             null);
}
function disable() {
    exported.unexport();
    Gio.bus_unown_name(owner);
}
"""
# Up to GNOME Shell 44 an extension is a script with init, enable and disable; from 45 on an ES
# module whose default export is an Extension.
WINDOWS_JS_SCRIPT = "const { Gio } = imports.gi;\n" + WINDOWS_SERVICE_JS + "function init() {}\n"
WINDOWS_JS_MODULE = """import Gio from 'gi://Gio';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
""" + WINDOWS_SERVICE_JS + """
export default class WindowsExtension extends Extension {
    enable() { enable(); }
    disable() { disable(); }
}
"""


def install_windows_extension(session):
    folder = os.path.join(session.env["XDG_DATA_HOME"], "gnome-shell", "extensions",
                          WINDOWS_EXTENSION)
    os.makedirs(folder)
    version = gnome_e2e.shell_version(session)
    with open(os.path.join(folder, "metadata.json"), "w", encoding="utf-8") as out:
        json.dump({"uuid": WINDOWS_EXTENSION, "name": "wakecup e2e windows",
                   "description": "Lists and closes windows for a test run",
                   "shell-version": [str(version)]}, out)
    with open(os.path.join(folder, "extension.js"), "w", encoding="utf-8") as out:
        out.write(WINDOWS_JS_MODULE if version >= 45 else WINDOWS_JS_SCRIPT)


def gnome_windows(session, title):
    """The pids of the shell's windows titled `title`."""
    reply = session.call(WINDOWS_SERVICE, "/io/github/wakecup/E2EWindows",
                         WINDOWS_SERVICE + ".List")
    pids = []
    for entry in re.findall(r'string "([^"]*)"', reply):
        pid, _, name = entry.partition(" ")
        if name == title:
            pids.append(int(pid))
    return pids


def gnome_close(session, title):
    session.call(WINDOWS_SERVICE, "/io/github/wakecup/E2EWindows",
                 WINDOWS_SERVICE + ".Close", "string:" + title)


def gnome_dialogs(wakecup_path):
    """GNOME Shell headless (mutter offers no xdg-decoration, so Qt draws the frames)."""
    session = desktop_session.DesktopSession("wakecup-dialog-memory-gnome-")
    failed = True
    try:
        session.start_buses()
        install_windows_extension(session)
        gnome_e2e.start_gnome(session)
        # The shell follows the setting while it runs.
        enabled = f"['{gnome_e2e.EXTENSION}', '{WINDOWS_EXTENSION}']"
        result = session.run(["gsettings", "set", "org.gnome.shell", "enabled-extensions",
                              enabled])
        if result.returncode != 0:
            raise Failure("gsettings: " + result.stderr)
        wait_for(lambda: session.has_owner(WINDOWS_SERVICE), 30, "the window-listing extension")
        env = dict(session.env, WAYLAND_DISPLAY="wayland-0")
        wakecup = session.spawn([wakecup_path], "wakecup.log", env=env)
        run = lambda arguments: session.run([wakecup_path, *arguments], timeout=40, env=env)
        wait_for(lambda: run(["status"]).returncode == 0, 20, "wakecup on GNOME to take commands")
        wait_for(session.registered_items, 20, "the item in the extension's watcher")
        pid = wakecup.pid
        # Which process showed each dialog, with its memory when first seen.
        shown_by = {}

        def windows(title):
            showers = gnome_windows(session, title)
            for shower in showers:
                shown_by.setdefault(shower, settled_kb(shower)[0] if shower != pid else 0)
            return showers

        check_dialogs("GNOME", pid, run, windows, lambda title: gnome_close(session, title))
        if pid in shown_by:
            raise Failure("on GNOME the tray process showed a dialog itself")
        for child in shown_by:
            wait_for(lambda: not os.path.exists(f"/proc/{child}"), 10,
                     f"the dialog process {child} to end")
        ok(f"on GNOME {len(shown_by)} child processes showed the dialogs (VmRSS " +
           ", ".join(mb(kb) for kb in shown_by.values()) + " once shown) and each has ended")

        mapped = gl_mapped(pid)
        if mapped:
            raise Failure("on GNOME the tray process mapped the GL stack: " + ", ".join(mapped))
        ok("on GNOME the tray process never maps Mesa's GL driver")

        wakecup.send_signal(signal.SIGTERM)
        if wait_exit(wakecup, 15, "wakecup on GNOME after SIGTERM") != 0:
            raise Failure("wakecup on GNOME did not exit 0")
        check_no_qt_warning(session.log("wakecup.log"), "GNOME", is_path=False)
        failed = False
    except desktop_session.Failure as failure:
        raise Failure(str(failure)) from failure
    finally:
        if failed:
            for name in ("gnome-session.log", "wakecup.log"):
                print(f"# --- {name} (tail)\n" + "\n".join(
                    "# " + line for line in session.log(name).splitlines()[-25:]), flush=True)
        session.close(keep=failed or bool(os.environ.get("WAKECUP_E2E_KEEP")))


class Session(X11Session):
    wayland = None

    def close(self):
        super().close()
        if self.wayland is not None:
            self.wayland.close()


def main():
    def run(session):
        x11_dialogs(session)
        wayland_dialogs(session)
        gnome_dialogs(session.wakecup)

    return tray_e2e.run_e2e(__doc__, TOOLS, "wakecup-dialog-memory-e2e-", Session, run)


if __name__ == "__main__":
    sys.exit(main())
