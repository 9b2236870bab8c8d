#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""wakecup end to end in a real GNOME Shell 43, run headless.

gnome-session (builtin, a session of its own) starts `gnome-shell --headless --wayland
--virtual-monitor` with the AppIndicator extension (Debian's ubuntu-appindicators@ubuntu.com)
enabled; logind is python3-dbusmock on a private system bus. wakecup runs as a Wayland client
of that shell. The checks read and drive the item's menu over com.canonical.dbusmenu, the same
calls the extension makes when a user opens the menu and picks an entry (pointer input is not
used). The lock is gnome-session's own inhibitor (IsInhibited with flag 4, suspend).

    gnome_e2e.py PATH/TO/wakecup

Exit status 0 when every check passed, 1 on the first failure, 77 when a tool is missing.
Set WAKECUP_E2E_KEEP=1 to keep the logs.
"""

import os
import sys
import time

from desktop_session import (Failure, WATCHER, ok, qt_warnings, run_desktop, wait_exit,
                             wait_for)

EXTENSION = "ubuntu-appindicators@ubuntu.com"
TOOLS = ["gnome-shell", "gnome-session", "dbus-daemon", "dbus-send", "gsettings", "fusermount3"]
SESSION = """[GNOME Session]
Name=wakecup end to end
RequiredComponents=wakecup-e2e-shell;
"""
SHELL_ENTRY = """[Desktop Entry]
Type=Application
Name=GNOME Shell (headless)
Exec=gnome-shell --headless --wayland --no-x11 --virtual-monitor 1280x800
NoDisplay=true
X-GNOME-Autostart-Phase=DisplayServer
X-GNOME-Autostart-Notify=true
X-GNOME-AutoRestart=false
"""


def inhibited(session):
    reply = session.call("org.gnome.SessionManager", "/org/gnome/SessionManager",
                         "org.gnome.SessionManager.IsInhibited", "uint32:4")
    return "boolean true" in reply


def start_gnome(session):
    os.makedirs(os.path.join(session.share, "gnome-session", "sessions"))
    os.makedirs(os.path.join(session.share, "applications"))
    with open(os.path.join(session.share, "gnome-session", "sessions", "wakecup-e2e.session"),
              "w", encoding="utf-8") as out:
        out.write(SESSION)
    with open(os.path.join(session.share, "applications", "wakecup-e2e-shell.desktop"), "w",
              encoding="utf-8") as out:
        out.write(SHELL_ENTRY)
    session.env.update(XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_TYPE="wayland",
                       XDG_SESSION_DESKTOP="gnome", GSETTINGS_BACKEND="keyfile")
    for key, value in (("enabled-extensions", f"['{EXTENSION}']"),
                       ("disable-user-extensions", "false"),
                       ("disable-extension-version-validation", "true")):
        result = session.run(["gsettings", "set", "org.gnome.shell", key, value])
        if result.returncode != 0:
            raise Failure("gsettings: " + result.stderr)
    autostart = session.path("autostart")
    os.makedirs(autostart)  # no other autostart programs
    session.spawn(["gnome-session", "--builtin", "--disable-acceleration-check",
                   "--session=wakecup-e2e", "-a", autostart], "gnome-session.log")
    wait_for(lambda: session.has_owner("org.gnome.SessionManager"), 30, "gnome-session")
    wait_for(lambda: session.has_owner("org.gnome.Shell"), 60, "gnome-shell on the session bus")
    wait_for(lambda: session.has_owner(WATCHER), 30,
             "the AppIndicator extension's StatusNotifierWatcher")
    wait_for(lambda: os.path.exists(os.path.join(session.runtime, "wayland-0")), 30,
             "the shell's Wayland socket")
    ok("gnome-session runs gnome-shell headless with the AppIndicator extension's watcher")


def agree_on_time_left(session, service, wakecup, env, left):
    tooltip = wait_for(lambda: session.item_tooltip(service), 5, "the tooltip")
    status = session.run([wakecup, "status"], env=env).stdout
    status_line = session.menu_entries(service)[2][1]
    if not tooltip.endswith("for " + left) or tooltip not in status \
            or not status_line.endswith(left + " left"):
        raise Failure(f"with {left} left: tooltip {tooltip!r}, status {status!r}, "
                      f"menu {status_line!r}")


def labels(entries):
    return [label for _, label, _ in entries]


def scenario(session, wakecup):
    session.start_buses()
    start_gnome(session)
    env = dict(session.env, WAYLAND_DISPLAY="wayland-0", QT_QPA_PLATFORM="wayland")
    started = time.monotonic()
    process = session.spawn([wakecup], "wakecup.log", env=env)
    item = wait_for(session.registered_items, 20, "wakecup's item in the extension's watcher")[0]
    elapsed = (time.monotonic() - started) * 1000
    service = item.split("/")[0].split("@")[0]
    ok(f"the item registers with GNOME Shell's extension as {item}")
    print(f"# measured: start to registered with GNOME Shell in {elapsed:.0f} ms", flush=True)

    if inhibited(session):
        raise Failure("the session is inhibited before any choice")
    entries = wait_for(lambda: session.menu_entries(service), 10, "the exported menu")
    first_id, first, enabled = entries[0]
    if first != "Turn On Keep Awake" or not enabled:
        raise Failure(f"from Off the first entry is {first!r} (enabled {enabled})")
    if "Cycle through" not in labels(entries):
        raise Failure(f"no \"Cycle through\" text in the menu: {labels(entries)}")
    heading = labels(entries).index("Cycle through")
    if entries[heading][2]:
        raise Failure("\"Cycle through\" can be chosen")
    for i in range(len(entries) - 1):
        if entries[i][1] is None and entries[i + 1][1] is None:
            raise Failure(f"two separators side by side: {labels(entries)}")
    ok(f"from Off the menu starts with {first!r} and shows \"Cycle through\" as a heading")

    session.choose(service, first_id)
    wait_for(lambda: inhibited(session), 10, "gnome-session's inhibitor (flag 4)")
    ok("choosing the first entry turns Keep Awake on: gnome-session is inhibited (flag 4)")
    tooltip = wait_for(lambda: session.item_tooltip(service), 5, "the tooltip")
    status = session.run([wakecup, "status"], env=env).stdout
    if tooltip not in status:
        raise Failure(f"the tooltip {tooltip!r} is not what status says: {status!r}")
    ok(f"the tooltip and `wakecup status` agree: {tooltip!r}")

    # Without the lid helper the next step is off, and the first entry says so.
    entries = session.menu_entries(service)
    if entries[0][1] != "Turn Off":
        raise Failure(f"with Keep Awake on the first entry is {entries[0][1]!r}")
    session.choose(service, entries[0][0])
    wait_for(lambda: not inhibited(session), 10, "the inhibitor to go")
    ok("the first entry then reads \"Turn Off\" and turns it off")

    # A running timer: the tooltip, `status` and the menu agree, and follow the minute.
    session.run([wakecup, "on", "2m30s"], env=env)
    agree_on_time_left(session, service, wakecup, env, "2m")
    wait_for(lambda: "for 1m" in session.item_tooltip(service), 45, "the tooltip to reach 1m")
    agree_on_time_left(session, service, wakecup, env, "1m")
    ok("a running timer's tooltip, `wakecup status` and the menu agree and follow the minute")
    session.run([wakecup, "toggle"], env=env)
    wait_for(lambda: not inhibited(session), 10, "`wakecup toggle` to turn it off")
    ok("`wakecup toggle` from Keep Awake reaches off without the lid helper")

    # "Keep Awake" under the heading takes it out of the cycle, and does nothing else.
    entries = session.menu_entries(service)
    keep_awake = entries[labels(entries).index("Cycle through") + 1]
    if keep_awake[1] != "Keep Awake":
        raise Failure(f"the entry under the heading is {keep_awake[1]!r}")
    session.choose(service, keep_awake[0])
    time.sleep(1)
    entries = session.menu_entries(service)
    if inhibited(session):
        raise Failure("taking Keep Awake out of the cycle turned something on")
    if entries[0][1] != "Keep Awake with the Lid Closed":
        raise Failure(f"after taking Keep Awake out, the first entry is {entries[0][1]!r}")
    ok("choosing \"Keep Awake\" under the heading only takes it out of the cycle "
       f"(first entry now {entries[0][1]!r}, still off)")
    session.choose(service, keep_awake[0])  # back into the cycle

    quit_id = [entry_id for entry_id, label, _ in entries if label == "Quit wakecup"][0]
    session.choose(service, quit_id)
    if wait_exit(process, 15, "wakecup after Quit wakecup") != 0:
        raise Failure("Quit wakecup did not exit 0")
    ok("Quit wakecup from the menu exits 0")
    warnings = qt_warnings(session.log("wakecup.log"))
    if warnings:
        raise Failure("Qt warnings on stderr: " + repr(warnings[:5]))
    ok("no Qt warning on wakecup's stderr")


def main():
    extension = f"/usr/share/gnome-shell/extensions/{EXTENSION}"
    return run_desktop(__doc__, TOOLS, "wakecup-gnome-", scenario,
                       ("gnome-session.log", "wakecup.log"),
                       [] if os.path.isdir(extension) else [EXTENSION])


if __name__ == "__main__":
    sys.exit(main())
