#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""wakecup end to end in a real GNOME Shell (43 or 48), run headless.

gnome-session (starting its components itself, a session of its own) starts `gnome-shell --headless --wayland
--virtual-monitor` with the AppIndicator extension (Debian's ubuntu-appindicators@ubuntu.com)
enabled; logind is python3-dbusmock on a private system bus. wakecup runs as a Wayland client
of that shell. From Off a pointer driven through mutter's RemoteDesktop API clicks the indicator
on the top bar, which opens the menu the shell draws from the item's com.canonical.dbusmenu
layout, and then clicks its first entry; dbus-monitor shows the shell's calls to wakecup. The
later checks read and drive the menu over com.canonical.dbusmenu directly, the same calls the
extension makes when an entry is picked. The lock is gnome-session's own inhibitor
(IsInhibited with flag 4, suspend).

    gnome_e2e.py PATH/TO/wakecup

Exit status 0 when every check passed, 1 on the first failure, 77 when a tool is missing.
Set WAKECUP_E2E_KEEP=1 to keep the logs.
"""

import json
import os
import re
import sys
import time

from desktop_session import (DBUSMENU, Failure, WATCHER, ok, qt_warnings, run_desktop,
                             wait_exit, wait_for)
from shell_menu import install as install_menu_reporter, menu_holds_the_state

EXTENSION = "ubuntu-appindicators@ubuntu.com"
TOOLS = ["gnome-shell", "gnome-session", "dbus-daemon", "dbus-send", "dbus-monitor", "gsettings",
         "fusermount3"]
WIDTH, HEIGHT = 1280, 800
SESSION = """[GNOME Session]
Name=wakecup end to end
RequiredComponents=wakecup-e2e-shell;
"""
SHELL_ENTRY = f"""[Desktop Entry]
Type=Application
Name=GNOME Shell (headless)
Exec=gnome-shell --headless --wayland --no-x11 --virtual-monitor {WIDTH}x{HEIGHT}
NoDisplay=true
X-GNOME-Autostart-Phase=DisplayServer
X-GNOME-Autostart-Notify=true
X-GNOME-AutoRestart=false
"""
# GNOME Shell's theme (43 and 48) at scale 1: a 32 px top bar; an indicator's menu hangs from it
# with its first 36 px entry 13 px below the bar, across the indicator's middle column.
TOP_BAR_MIDDLE = 16
FIRST_ENTRY_MIDDLE = 32 + 13 + 36 // 2
SWEEP_STEP = 8  # px; an indicator is 40 px wide
OPENED = 'int32 0 string "opened" variant int32 0 uint32 0'  # the root menu's Event


def inhibited(session):
    reply = session.call("org.gnome.SessionManager", "/org/gnome/SessionManager",
                         "org.gnome.SessionManager.IsInhibited", "uint32:4")
    return "boolean true" in reply


def shell_version(session):
    """GNOME Shell's major version, from `gnome-shell --version` ("GNOME Shell 48.7")."""
    found = re.search(r"(\d+)\.", session.run(["gnome-shell", "--version"]).stdout)
    if not found:
        raise Failure("gnome-shell --version says no version")
    return int(found.group(1))


def session_start_options(session):
    """gnome-session 43 starts the session's components itself only when told (--builtin);
    gnome-session 48 has no such option, and does so anyway without a systemd user manager."""
    usage = session.run(["gnome-session", "--help-all"]).stdout
    return ["--builtin"] if "--builtin" in usage else []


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
    session.spawn(["gnome-session", *session_start_options(session), "--disable-acceleration-check",
                   "--session=wakecup-e2e", "-a", autostart], "gnome-session.log")
    wait_for(lambda: session.has_owner("org.gnome.SessionManager"), 30, "gnome-session")
    wait_for(lambda: session.has_owner("org.gnome.Shell"), 60, "gnome-shell on the session bus")
    wait_for(lambda: session.has_owner(WATCHER), 30,
             "the AppIndicator extension's StatusNotifierWatcher")
    wait_for(lambda: os.path.exists(os.path.join(session.runtime, "wayland-0")), 30,
             "the shell's Wayland socket")
    ok("gnome-session runs gnome-shell headless with the AppIndicator extension's watcher")


def watch_menu_calls(session):
    """dbus-monitor logs every dbusmenu and item method call on the session bus from here on."""
    session.spawn(["dbus-monitor", "--session", "type='method_call',interface='" + DBUSMENU + "'",
                   "type='method_call',interface='org.kde.StatusNotifierItem'"], "menu-calls.log")

    def seen():
        # A call the shell turns down, which the monitor sees on its way.
        session.run(["dbus-send", "--session", "--print-reply", "--dest=org.gnome.Shell",
                     "/MenuBar", DBUSMENU + ".Ready"])
        return "member=Ready" in session.log("menu-calls.log")
    wait_for(seen, 10, "dbus-monitor")


def menu_calls(session, sender, member):
    """The arguments, as dbus-monitor prints them, of each `member` call `sender` made."""
    calls = []
    for record in re.split(r"\n(?=\S)", session.log("menu-calls.log")):
        head, _, arguments = record.partition("\n")
        if re.match(rf"method call .* sender={re.escape(sender)} .*; member={member}$", head):
            calls.append(" ".join(arguments.split()))
    return calls


def name_owner(session, name):
    reply = session.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.GetNameOwner", "string:" + name)
    return re.search(r'string "([^"]+)"', reply).group(1)


def find_indicator(session, pointer, shell):
    """How far left of the screen's right edge wakecup's indicator is. The pointer sweeps the
    top bar leftwards from the top-right corner and scrolls once at each step, with the step's
    number as the delta; the extension passes a scroll over the indicator on to the item's
    Scroll, so the deltas wakecup is sent name the steps that were over it. A scroll does nothing
    to the other indicators, where a click would open their menus or end the screen sharing that
    the shell shows for the RemoteDesktop session. A scroll at the middle found confirms it,
    and leaves the pointer there; if the shell lagged behind the pointer, the sweep goes again
    more slowly."""
    def scrolled(since):
        # dbus-monitor may be caught halfway through writing a call: only whole ones count.
        deltas = []
        for arguments in menu_calls(session, shell, "Scroll"):
            whole = re.match(r"int32 (-?\d+) string ", arguments)
            if whole:
                deltas.append(int(whole.group(1)))
        return deltas[since:]

    def reached(since, delta, seconds):
        deadline = time.monotonic() + seconds
        while delta not in scrolled(since):
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        return True

    for attempt, pause in enumerate((0.04, 0.15), start=1):
        since = len(scrolled(0))
        pointer.to_top_right()
        pointer.move_by(0, TOP_BAR_MIDDLE)
        for step in range(1, WIDTH // 2 // SWEEP_STEP):
            pointer.move_by(-SWEEP_STEP, 0)
            time.sleep(pause)  # the shell looks up what is under the pointer once a frame
            pointer.scroll(step)
            over = scrolled(since)
            if over and step > max(over) + 2:
                break
        time.sleep(0.5)  # the last scrolls on their way
        over = scrolled(since)
        if not over:
            print(f"# sweep {attempt}: no scroll reached wakecup", flush=True)
            continue
        from_right = SWEEP_STEP * (min(over) + max(over)) // 2
        pointer.to_top_right()
        pointer.move_by(-from_right, TOP_BAR_MIDDLE)
        time.sleep(pause)
        marker = WIDTH + attempt  # more than any step
        pointer.scroll(marker)
        if reached(since, marker, 2):
            return from_right
        print(f"# sweep {attempt}: a scroll {from_right} px left of the right edge missed the "
              f"indicator (steps {sorted(over)})", flush=True)
    raise Failure("the pointer does not find wakecup's indicator on the top bar")


def mode(session, wakecup, env):
    result = session.run([wakecup, "status", "--json"], env=env)
    if result.returncode != 0:
        raise Failure(f"status --json exited {result.returncode}: {result.stderr}")
    return json.loads(result.stdout)["mode"]


def click_first_entry(session, wakecup, env, first_id):
    """From Off, a pointer click on the indicator opens wakecup's menu and a click on its
    first entry turns Keep Awake on."""
    # Imported here so that a machine without dbus-python gets the skip, not a traceback.
    from mutter_pointer import MutterPointer

    shell = name_owner(session, "org.gnome.Shell")
    pointer = MutterPointer(session.env["DBUS_SESSION_BUS_ADDRESS"])
    try:
        started = time.monotonic()
        from_right = find_indicator(session, pointer, shell)
        print(f"# the pointer finds the indicator {from_right} px left of the right edge in "
              f"{(time.monotonic() - started) * 1000:.0f} ms", flush=True)
        opened = menu_calls(session, shell, "Event").count(OPENED)
        pointer.click()  # where the confirming scroll was
        wait_for(lambda: menu_calls(session, shell, "Event").count(OPENED) > opened, 5,
                 "GNOME Shell to open wakecup's menu on the click")
        if mode(session, wakecup, env) != "off" or inhibited(session):
            raise Failure("the click on the indicator changed the mode")
        ok(f"a pointer click on the indicator ({from_right} px left of the top bar's right end) "
           "opens wakecup's menu in GNOME Shell, and changes nothing")

        time.sleep(0.3)  # the menu slides in for 150 ms
        pointer.move_by(0, FIRST_ENTRY_MIDDLE - TOP_BAR_MIDDLE)
        time.sleep(0.05)
        pointer.click()
        clicked = f'int32 {first_id} string "clicked"'
        wait_for(lambda: any(call.startswith(clicked)
                             for call in menu_calls(session, shell, "Event")), 5,
                 "GNOME Shell to pass the click on the first entry on to wakecup")
    finally:
        pointer.close()
    wait_for(lambda: inhibited(session), 10, "gnome-session's inhibitor (flag 4)")
    after = mode(session, wakecup, env)
    if after != "keepAwake":
        raise Failure(f"after a click on the first entry the mode is {after}")
    ok("a pointer click on the first entry turns Keep Awake on: the mode is keepAwake and "
       "gnome-session is inhibited (flag 4)")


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
    install_menu_reporter(session)
    start_gnome(session)
    watch_menu_calls(session)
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

    click_first_entry(session, wakecup, env, first_id)
    menu_holds_the_state(session, wakecup, env, item, WIDTH)
    ok("the shell's own copy of the menu reads as the state after a click, a preset, the "
       "closed-lid toggle, the first entry, `wakecup on 15m` and `wakecup off`, and its first "
       "entry does what it says")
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
                       ("gnome-session.log", "wakecup.log", "menu-calls.log"),
                       [] if os.path.isdir(extension) else [EXTENSION])


if __name__ == "__main__":
    sys.exit(main())
