# SPDX-License-Identifier: MIT
"""wakecup's menu as GNOME Shell holds it: the AppIndicator extension's own copy, read through a
test-only extension (shell-menu-reporter/reporter.js) and chosen from with the pointer.

install() puts the reporter among the session's user extensions before the shell starts, in the
form the installed shell takes (GNOME 43: a script with init(); GNOME 45 and later: a module);
enable() turns it on once the shell runs."""

import json
import os
import re
import subprocess
import time

from desktop_session import Failure, wait_for

UUID = "wakecup-shell-menu@tests.wakecup"
PATH = "/org/wakecup/ShellMenu"
INTERFACE = "org.wakecup.ShellMenu"
REPORTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "shell-menu-reporter",
                        "reporter.js")

SCRIPT_HEAD = """const {Gio} = imports.gi;
const Main = imports.ui.main;
const PopupMenu = imports.ui.popupMenu;
"""
SCRIPT_TAIL = """
function init() {
    return new MenuReporter();
}
"""
MODULE_HEAD = """import Gio from 'gi://Gio';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import * as PopupMenu from 'resource:///org/gnome/shell/ui/popupMenu.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
"""
MODULE_TAIL = """
export default class ShellMenuExtension extends Extension {
    enable() {
        this._reporter = new MenuReporter();
        this._reporter.enable();
    }

    disable() {
        this._reporter.disable();
        this._reporter = null;
    }
}
"""


def shell_major():
    version = subprocess.run(["gnome-shell", "--version"], capture_output=True, text=True,
                             check=False).stdout
    found = re.search(r"(\d+)\.", version)
    if not found:
        raise Failure(f"gnome-shell --version says {version!r}")
    return int(found.group(1))


def install(session):
    """Writes the reporter into the session's user extensions, for the shell installed here."""
    major = shell_major()
    directory = os.path.join(session.env["XDG_DATA_HOME"], "gnome-shell", "extensions", UUID)
    os.makedirs(directory)
    with open(REPORTER, encoding="utf-8") as source:
        core = source.read()
    head, tail = (SCRIPT_HEAD, SCRIPT_TAIL) if major < 45 else (MODULE_HEAD, MODULE_TAIL)
    with open(os.path.join(directory, "extension.js"), "w", encoding="utf-8") as out:
        out.write(head + core + tail)
    with open(os.path.join(directory, "metadata.json"), "w", encoding="utf-8") as out:
        json.dump({"uuid": UUID, "name": "wakecup test: shell menu reporter",
                   "description": "Reports the status-notifier menus as the shell holds them",
                   "shell-version": [str(major)]}, out)
    return major


class ShellMenu:
    """The menu of one status-notifier item as the shell shows it, opened and chosen from with a
    pointer driven through mutter, as a person does."""

    def __init__(self, session, item, screen_width):
        import dbus  # here, so that a machine without dbus-python gets the skip
        from mutter_pointer import MutterPointer
        self._dbus = dbus
        self._item = item  # "bus-name@/object/path", as the watcher lists it
        self._service = item.partition("@")[0]
        self._bus = dbus.bus.BusConnection(session.env["DBUS_SESSION_BUS_ADDRESS"])
        self._pointer = MutterPointer(session.env["DBUS_SESSION_BUS_ADDRESS"])
        self._corner = (screen_width - 1, 0)
        self._at = None

    def close(self):
        self._pointer.close()

    def _call(self, method, *arguments):
        try:
            return self._bus.call_blocking("org.gnome.Shell", PATH, INTERFACE, method,
                                           "s" * len(arguments), arguments, timeout=10)
        except self._dbus.exceptions.DBusException as problem:
            raise Failure(f"{method} on the shell's menu reporter: {problem}") from None

    def enable(self):
        try:
            self._bus.call_blocking("org.gnome.Shell", "/org/gnome/Shell",
                                    "org.gnome.Shell.Extensions", "EnableExtension", "s", (UUID,),
                                    timeout=10)
        except self._dbus.exceptions.DBusException as problem:
            raise Failure(f"EnableExtension({UUID}): {problem}") from None

        def answers():
            try:
                return "entries" in json.loads(self._call("Read", self._item))
            except Failure:
                return False
        wait_for(answers, 10, "the shell's menu reporter to find wakecup's indicator")

    def _read(self):
        reply = json.loads(self._call("Read", self._item))
        if "entries" not in reply:
            raise Failure(f"the shell's menu reporter: {reply}")
        reply["entries"] = [entry for entry in reply["entries"] if entry["visible"]]
        return reply

    def _move_to(self, place):
        # From the top-right corner, where no click goes, or from the last place, in one jump:
        # the pointer passes over nothing on its way.
        if self._at is None:
            self._pointer.to_top_right()
            self._at = self._corner
        self._pointer.move_by(place[0] - self._at[0], place[1] - self._at[1])
        self._at = tuple(place)

    def _click(self, place):
        self._move_to(place)
        time.sleep(0.15)  # the shell looks up what is under the pointer once a frame
        self._pointer.click()

    def open(self):
        """Clicks the indicator and gives the entries of the menu once they stopped changing and
        moving: the extension takes in on opening what changed while the menu was closed."""
        for _ in range(3):
            self._at = None  # the last click may have been on a menu that is gone now
            self._click(self._read()["indicator"])
            # A busy shell may take the press before it has seen the pointer arrive.
            try:
                wait_for(lambda: self._read()["open"], 2, "the click to open the menu")
                return self.settled()
            except Failure:
                continue
        raise Failure("three clicks on wakecup's indicator do not open its menu in the shell")

    def settled(self):
        """The entries of the open menu once they stopped changing and moving."""
        last, since = None, time.monotonic()
        deadline = since + 5
        while time.monotonic() < deadline:
            entries = self._read()["entries"]
            if entries != last:
                last, since = entries, time.monotonic()
            elif time.monotonic() - since > 0.5:
                break
            time.sleep(0.1)
        return last

    def choose(self, entries, label):
        """Clicks the entry of the open menu that reads `label`."""
        found = [entry for entry in entries if entry["label"] == label]
        if not found:
            raise Failure(f"the shell's menu has no entry {label!r}: {shown(entries)}")
        for _ in range(3):
            self._click(found[0]["centre"])
            try:
                wait_for(lambda: not self._read()["open"], 2, "the menu to close")
                return
            except Failure:
                continue  # the press came before the shell saw the pointer arrive
        raise Failure(f"three clicks on {label!r} in the shell's menu do not choose it")

    def dismiss(self):
        self._call("Close", self._item)

    def exported(self):
        """wakecup's menu as it exports it, every property read afresh, in the same lines."""
        try:
            _, root = self._bus.call_blocking(self._service, "/MenuBar", "com.canonical.dbusmenu",
                                              "GetLayout", "iias", (0, -1, []), timeout=10)
        except self._dbus.exceptions.DBusException as problem:
            raise Failure(f"GetLayout on wakecup's menu: {problem}") from None
        entries = []
        for _, properties, _ in root[2]:
            if not properties.get("visible", True):
                continue
            separator = properties.get("type", "") == "separator"
            label = re.sub(r"_([^_])", r"\1", str(properties.get("label", "")), count=1)
            checked = properties.get("toggle-type", "") == "checkmark" and \
                int(properties.get("toggle-state", 0)) == 1
            entries.append({"separator": separator, "label": label,
                            "ornament": "CHECK" if checked else "NONE",
                            "sensitive": bool(properties.get("enabled", True))})
        return entries


def shown(entries):
    """The entries as a person reads them: "✓" before a checked one, "(grey)" after one that cannot
    be chosen, "---" for a separator, "--- Heading" for one that carries a title."""
    lines = []
    for entry in entries:
        if entry["separator"]:
            lines.append(("--- " + entry["label"]) if entry["label"] else "---")
            continue
        line = ("✓ " if entry["ornament"] == "CHECK" else "") + entry["label"]
        lines.append(line if entry["sensitive"] else line + " (grey)")
    return lines


def state(session, wakecup, env):
    result = session.run([wakecup, "status", "--json"], env=env)
    if result.returncode != 0:
        raise Failure(f"status --json exited {result.returncode}: {result.stderr}")
    return json.loads(result.stdout)


def expected_lines(status, closed_lid_cycled):
    """What the menu must say in this state: what its first entry may read, its status line, and
    how the timer entries are checked. With the closed-lid mode in the cycle the first entry
    from Keep Awake offers it where the lid helper is installed."""
    timed = status["deadline"] is not None
    if status["mode"] == "off":
        return {"first": ["Turn On Keep Awake"], "status": "Sleeping normally (grey)",
                "indefinitely": None, "timer": None}
    name = {"keepAwake": "Keep Awake", "keepAwakeClosedLid": "Keep Awake (closed lid)"}
    first = ["Turn Off"]
    if status["mode"] == "keepAwake" and closed_lid_cycled:
        first.append("Keep Awake with the Lid Closed")
    return {"first": first,
            "status": name[status["mode"]] + (" — " if timed else " (grey)"),
            "indefinitely": "Indefinitely" if timed else "✓ Indefinitely",
            # A heading on GNOME's menu: a titled rule, saying the time left when there is one.
            "timer": "--- Timer — " if timed else "--- Timer"}


def agree(menu, session, wakecup, env, what, opening=True):
    """Opens the menu in the shell, or takes it as it is open; its entries must read as the
    state is and as wakecup exports them. Gives the entries, the menu still open."""
    entries = menu.open() if opening else menu.settled()
    # GNOME 45 and later add new entries to the menu from idle callbacks, one by one.
    deadline = time.monotonic() + 5
    while shown(entries) != shown(menu.exported()) and time.monotonic() < deadline:
        time.sleep(0.2)
        entries = menu.settled()
    lines = shown(entries)
    status = state(session, wakecup, env)
    exported = shown(menu.exported())
    want = expected_lines(status, "✓ Keep Awake (closed lid)" in exported)
    problems = []
    if lines[0] not in want["first"]:
        problems.append(f"the first entry reads {lines[0]!r}, not one of {want['first']}")
    if not lines[2].startswith(want["status"]):
        problems.append(f"the status line reads {lines[2]!r}, not {want['status']!r}...")
    timer_lines = [line for line in lines if "Timer" in line]
    indefinitely = [line for line in lines if line.endswith("Indefinitely")]
    if want["timer"] is None:
        if timer_lines or indefinitely:
            problems.append(f"timer entries while off: {indefinitely + timer_lines}")
    elif indefinitely != [want["indefinitely"]] or len(timer_lines) != 1 \
            or not (timer_lines[0].startswith(want["timer"]) if want["timer"].endswith("— ")
                    else timer_lines[0] == want["timer"]):
        problems.append(f"the timer entries read {indefinitely + timer_lines}")
    if lines != exported:
        problems.append(f"the shell shows {lines}, wakecup exports {exported}")
    if problems:
        raise Failure(f"{what}: with {status['mode']} ({status['timeLeft']} s left) the shell's "
                      "menu is not the state: " + "; ".join(problems))
    print(f"# {what}, the shell shows: " + " | ".join(lines[:3] + indefinitely + timer_lines),
          flush=True)
    return entries


def choose_first_entry(menu, session, wakecup, env, entries):
    """Clicks the first entry; the mode must become what it said."""
    said = shown(entries)[0]
    menu.choose(entries, entries[0]["label"])
    wanted = {"Turn On Keep Awake": "keepAwake", "Turn Off": "off",
              "Keep Awake with the Lid Closed": "keepAwakeClosedLid"}[said]
    wait_for(lambda: state(session, wakecup, env)["mode"] == wanted, 5,
             f"the first entry {said!r} to give {wanted}")
    return said


def menu_holds_the_state(session, wakecup, env, item, screen_width):
    """From Keep Awake on with no timer: the shell's own copy of wakecup's menu after each
    change, and the first entry doing what it says."""
    menu = ShellMenu(session, item, screen_width)
    try:
        menu.enable()
        entries = agree(menu, session, wakecup, env, "after a click turned Keep Awake on")
        menu.choose(entries, "15 min")
        entries = agree(menu, session, wakecup, env, "after the 15 min preset")
        # Out of the cycle, the closed-lid mode leaves the first entry one thing to say. Without
        # the lid helper on this machine the row cannot be chosen and is out of it already.
        lid_row = "✓ Keep Awake (closed lid)" in shown(entries)
        if lid_row:
            menu.choose(entries, "Keep Awake (closed lid)")
            entries = agree(menu, session, wakecup, env,
                            "after taking the closed lid out of the cycle")
            if "Keep Awake (closed lid)" not in shown(entries):
                raise Failure(f"the closed-lid entry keeps its checkmark: {shown(entries)}")
        elif "Keep Awake (closed lid) (grey)" not in shown(entries):
            raise Failure(f"without the lid helper the closed-lid row is not grey: {shown(entries)}")
        said = choose_first_entry(menu, session, wakecup, env, entries)
        agree(menu, session, wakecup, env, f"after the first entry {said!r}")
        menu.dismiss()
        session.run([wakecup, "on", "15m"], env=env)
        agree(menu, session, wakecup, env, "after `wakecup on 15m`")
        # A change while the menu is open: the extension takes it in at once.
        session.run([wakecup, "off"], env=env)
        agree(menu, session, wakecup, env, "after `wakecup off`, the menu open", opening=False)
        menu.dismiss()
        session.run([wakecup, "on", "15m"], env=env)
        agree(menu, session, wakecup, env, "after `wakecup on 15m` again")
        menu.dismiss()
        session.run([wakecup, "off"], env=env)
        entries = agree(menu, session, wakecup, env, "after `wakecup off`")
        said = choose_first_entry(menu, session, wakecup, env, entries)
        entries = agree(menu, session, wakecup, env, f"after the first entry {said!r}")
        if lid_row:
            menu.choose(entries, "Keep Awake (closed lid)")
            entries = agree(menu, session, wakecup, env, "after putting the closed lid back")
            if "✓ Keep Awake (closed lid)" not in shown(entries):
                raise Failure(f"the closed-lid entry has no checkmark back: {shown(entries)}")
        menu.dismiss()
    finally:
        menu.close()
