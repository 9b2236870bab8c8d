#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""wakecup controlled from the command line and over its session-bus interface, end to end.

Runs the real program under Xvfb with a private session bus, a tray host (trayer) and a mock idle
inhibitor, then drives it with `wakecup on/off/toggle/status/while`, with gdbus calls on
io.github.wakecup.Control, and with a click on the cup; the closed-lid warning is answered Cancel
and, in a mount namespace whose /sys/class/thermal is a hot fixture, the thermal refusal is seen.

    control_e2e.py PATH/TO/wakecup

Exit status 0 when every check passed, 1 on the first failure, 77 when a tool is missing.
"""

import json
import os
import stat
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tray_e2e  # noqa: E402
from tray_e2e import Failure, ok, wait_for  # noqa: E402

SERVICE = "io.github.wakecup"
PATH = "/io/github/wakecup/Control"
INTERFACE = "io.github.wakecup.Control"
TOOLS = tray_e2e.TOOLS + ["gdbus", "dbus-monitor", "unshare", "mount"]
# The tooltip of an indefinite keep-awake: either the Mac wording or the Linux one.
KEEPING_AWAKE = ("Keeping Mac awake", "Keeping the computer awake")


class Control:
    def __init__(self, session):
        self.session = session

    def cli(self, *arguments, timeout=30):
        return self.session.run([self.session.wakecup, *arguments], timeout=timeout)

    def status(self):
        result = self.cli("status", "--json")
        if result.returncode != 0:
            raise Failure(f"status --json exited {result.returncode}: {result.stderr}")
        return json.loads(result.stdout)

    def call(self, method, *arguments, timeout=60):
        """(exit status, stdout, stderr) of a gdbus call on the control interface."""
        result = self.session.run(["gdbus", "call", "--session", "--dest", SERVICE,
                                   "--object-path", PATH, "--timeout", str(timeout),
                                   "--method", f"{INTERFACE}.{method}", *arguments],
                                  timeout=timeout + 10)
        return result.returncode, result.stdout.strip(), result.stderr.strip()

    def expect_mode(self, mode, what):
        state = wait_for(lambda: (lambda s: s if s["mode"] == mode else None)(self.status()), 10,
                         f"mode {mode} after {what}")
        return state


def dialog(session):
    for window in session.windows("--classname", "^wakecup$"):
        if window[4] > 60:
            return window
    return None


def answer_dialog(session, key):
    window = wait_for(lambda: dialog(session), 15, "an alert on the screen")
    session.run(["xdotool", "windowfocus", "--sync", str(window[0])])
    session.key(key)
    wait_for(lambda: dialog(session) is None, 10, "the alert to close")


def helper_installed():
    """Whether a root-owned lid helper is where the program looks for it."""
    for path in ("/usr/local/libexec/wakecup/wakecup-lid", "/usr/libexec/wakecup/wakecup-lid"):
        try:
            info = os.lstat(path)
        except OSError:
            continue
        if info.st_uid == 0 and stat.S_ISREG(info.st_mode) and not info.st_mode & 0o022:
            return True
    return False


def call_in_background(control, method, *arguments):
    """Starts a blocking call that waits on an alert; join() the thread for its result."""
    box = {}
    thread = threading.Thread(target=lambda: box.update(result=control.call(method, *arguments)))
    thread.start()
    return thread, box


def start(session, argv):
    wakecup = session.spawn(argv, "wakecup.out")
    control = Control(session)
    wait_for(lambda: control.cli("status").returncode == 0, 20, "wakecup to take commands")
    return wakecup, control


def stop(session, wakecup):
    wakecup.terminate()
    tray_e2e.wait_exit(wakecup, 15, "wakecup after SIGTERM")


def command_line_scenario(session, control):
    # -- arguments -> exit status and output, against the running program ---------------------
    usage_errors = [
        (["bogus"], 'unknown command "bogus"'),
        (["on", "soon"], '"soon" is not a duration'),
        (["off", "now"], 'unexpected argument "now"'),
        (["status", "--yaml"], 'unexpected argument "--yaml"'),
        (["while"], "while needs a command"),
        # A typo in an option: not a start that opens the running one's about panel.
        (["--versoin"], 'unknown option "--versoin"'),
        (["-platform"], 'option "-platform" needs a value'),
        (["on", "5\x1b[2Jm"], '"5\\x1b[2Jm" is not a duration'),
    ]
    for arguments, message in usage_errors:
        result = control.cli(*arguments)
        lines = result.stderr.splitlines()
        if result.returncode != 2 or len(lines) != 2 or message not in lines[0] or \
                not lines[1].startswith("Usage: wakecup") or "\x1b" in result.stderr:
            raise Failure(f"{arguments}: exit {result.returncode}, stderr {result.stderr!r}")
    ok("bad arguments and unknown options: the reason, escaped, and a usage line; exit 2")
    result = control.cli("--help")
    if result.returncode != 0 or "while -- COMMAND" not in result.stdout:
        raise Failure(f"--help: exit {result.returncode}: {result.stdout}")
    ok("--help prints the usage")

    if control.status()["mode"] != "off":
        raise Failure("wakecup did not start off")
    calls_before = len(session.inhibitor_calls())
    table = [
        (["on"], "keepAwake", False),
        (["on", "15m"], "keepAwake", True),
        (["on"], "keepAwake", False),  # again: the deadline goes, the mode stays
        (["off"], "off", False),
        (["toggle"], "keepAwake", False),  # as a click does
        (["on", "1h30m"], "keepAwake", True),
        (["off"], "off", False),
    ]
    for arguments, mode, timed in table:
        result = control.cli(*arguments)
        if result.returncode != 0:
            raise Failure(f"{arguments}: exit {result.returncode}: {result.stderr}")
        state = control.status()
        if state["mode"] != mode or (state["deadline"] is not None) != timed:
            raise Failure(f"{arguments}: state {state}")
        if timed:
            seconds = {"15m": 900, "1h30m": 5400}[arguments[1]]
            if not seconds - 5 <= state["timeLeft"] <= seconds:
                raise Failure(f"{arguments}: time left {state['timeLeft']}")
            if abs(state["deadline"] - (time.time() + seconds)) > 5:
                raise Failure(f"{arguments}: deadline {state['deadline']}")
            # The tooltip counts whole minutes left: half a second after the command "15m" may
            # already read "14m".
            shown = {f"{(seconds - late) // 60 % 60}m" for late in (0, 1)}
            if not any(minutes in state["toolTip"] for minutes in shown):
                raise Failure(f"{arguments}: the tooltip does not show the time: {state['toolTip']}")
        elif mode != "off" and not state["toolTip"].startswith(KEEPING_AWAKE):
            raise Failure(f"{arguments}: tooltip {state['toolTip']!r}")
        text = control.cli("status").stdout
        expected = {"off": "Off", "keepAwake": "Keep Awake"}[mode]
        # A timed tooltip may cross a minute between the two reads.
        same = state["toolTip"] in text or (
            timed and text.splitlines()[1].split(" for ")[0] == state["toolTip"].split(" for ")[0])
        if not text.startswith(expected) or not same:
            raise Failure(f"{arguments}: status text {text!r}")
    calls = [name for name, _ in session.inhibitor_calls()[calls_before:]]
    if calls != ["Inhibit", "UnInhibit", "Inhibit", "UnInhibit"]:
        raise Failure(f"the inhibitor saw {calls}")
    ok("on, on DURATION, off, toggle and status: mode, deadline, tooltip and the real lock follow")


def while_scenario(session, control):
    wakecup = session.wakecup
    record = os.path.join(session.workdir, "during.json")
    cases = [
        ("succeeds", ["sh", "-c", f'"$0" status --json > {record}', wakecup], 0),
        ("fails", ["sh", "-c", f'"$0" status --json > {record}; exit 7', wakecup], 7),
        ("is killed", ["sh", "-c", f'"$0" status --json > {record}; kill -KILL $$', wakecup],
         128 + signal.SIGKILL),
    ]
    for before in (["off"], ["on", "15m"]):
        for name, program, expected in cases:
            if control.cli(*before).returncode != 0:
                raise Failure(f"{before} failed")
            previous = control.status()
            result = control.cli("while", "--", *program)
            if result.returncode != expected:
                raise Failure(f"while: a command that {name} gave {result.returncode}, not "
                              f"{expected}: {result.stderr}")
            with open(record, encoding="utf-8") as file:
                during = json.load(file)
            if during["mode"] == "off" or during["deadline"] is not None or not during["held"]:
                raise Failure(f"while {name}: not kept awake indefinitely during it: {during}")
            after = control.status()
            if after["mode"] != previous["mode"] or \
                    (after["deadline"] is None) != (previous["deadline"] is None) or \
                    (after["deadline"] and abs(after["deadline"] - previous["deadline"]) > 2):
                raise Failure(f"while {name}: {previous} before, {after} after")
            os.remove(record)
        ok(f"while from {' '.join(before)}: a command that succeeds, fails or is killed passes its "
           "status through and the mode from before is back")
    control.cli("off")

    # The client itself interrupted by SIGTERM passes it on and still puts the mode back;
    # killed outright, the running wakecup notices it left the bus.
    for how in (signal.SIGTERM, signal.SIGKILL):
        client = subprocess.Popen([wakecup, "while", "--", "sleep", "60"], env=session.env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            control.expect_mode("keepAwake", "while started")
            client.send_signal(how)
            status = tray_e2e.wait_exit(client, 15, "the while client")
            control.expect_mode("off", f"the while client got {how.name}")
        finally:
            try:
                os.killpg(client.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if how == signal.SIGTERM and status != 128 + signal.SIGTERM:
            raise Failure(f"while under SIGTERM exited {status}")
    ok("while interrupted by SIGTERM passes it to the command and exits 143; killed, the mode "
       "is put back all the same")


def bus_scenario(session, control):
    result = session.run(["gdbus", "introspect", "--session", "--dest", SERVICE, "--object-path",
                          PATH, "--xml"])
    for name in ("SetMode", "KeepAwakeFor", "KeepAwakeIndefinitely", "Cycle", "BeginHold",
                 "EndHold", '"Mode"', '"Deadline"', '"TimeLeft"', '"LidSleepPrevented"',
                 '"ToolTip"'):
        if name not in result.stdout:
            raise Failure(f"introspection lacks {name}: {result.stdout}")
    ok("the interface introspects with its methods and properties")

    for mode in ("keepAwake", "off"):
        code, out, err = control.call("SetMode", mode)
        if code != 0 or mode not in out:
            raise Failure(f"SetMode {mode}: {code} {out} {err}")
        control.expect_mode(mode, f"SetMode {mode}")
    code, out, err = control.call("SetMode", "asleep")
    if code == 0 or "InvalidArgs" not in err:
        raise Failure(f"SetMode asleep: {code} {out} {err}")
    code, out, err = control.call("KeepAwakeFor", "0")
    if code == 0 or "InvalidArgs" not in err or control.status()["mode"] != "off":
        raise Failure(f"KeepAwakeFor 0: {code} {out} {err}")
    code, out, err = control.call("KeepAwakeFor", "600")
    state = control.status()
    if code != 0 or state["mode"] != "keepAwake" or not 595 <= state["timeLeft"] <= 600:
        raise Failure(f"KeepAwakeFor 600: {code} {out} {err} {state}")
    code, out, err = control.call("KeepAwakeIndefinitely")
    if code != 0 or control.status()["deadline"] is not None:
        raise Failure(f"KeepAwakeIndefinitely: {code} {out} {err}")
    code, out, err = control.call("EndHold", "12345")
    if code == 0 or "NoSuchHold" not in err:
        raise Failure(f"EndHold of a hold never taken: {code} {out} {err}")
    ok("SetMode, KeepAwakeFor and KeepAwakeIndefinitely work; bad arguments are InvalidArgs")

    # The closed-lid warning answered Cancel: refused, and said so. Without the root-owned lid
    # helper the mode is refused before the warning, with an alert that says so.
    if helper_installed():
        expected, said, what = "Declined", "cancelled", "the closed-lid warning answered Cancel"
    else:
        expected, said, what = "HelperMissing", "not installed", "no lid helper installed"
    thread, box = call_in_background(control, "SetMode", "keepAwakeClosedLid")
    answer_dialog(session, "Escape")
    thread.join(30)
    code, out, err = box.get("result", (None, "", "no answer"))
    if code == 0 or f"io.github.wakecup.Error.{expected}" not in err:
        raise Failure(f"SetMode keepAwakeClosedLid ({what}): {code} {out} {err}")
    if control.status()["mode"] != "keepAwake":
        raise Failure("a refused closed-lid request changed the mode")
    # The same through the command line: exit 1 and the reason.
    result = [None]
    thread = threading.Thread(target=lambda: result.__setitem__(0, control.cli("on", "--closed-lid")))
    thread.start()
    answer_dialog(session, "Escape")
    thread.join(30)
    if result[0] is None or result[0].returncode != 1 or said not in result[0].stderr:
        raise Failure(f"on --closed-lid ({what}): {result[0]}")
    ok(f"{what}: {expected} over the bus, exit 1 on the command line")
    control.call("SetMode", "off")

    # A request that comes while an alert waits for its answer is run after it, so neither is
    # lost and the reply is true. With the helper a click opens the closed-lid warning; without
    # it a click passes over that mode, so the request for the mode opens the alert instead.
    control.call("SetMode", "keepAwake")
    asking = None
    if helper_installed():
        icon = wait_for(session.icon, 15, "the icon")
        session.press(icon, 1, tray_e2e.CLICK_SECONDS)  # to the closed-lid mode: the warning
    else:
        asking = threading.Thread(target=lambda: control.cli("on", "--closed-lid"))
        asking.start()
    wait_for(lambda: dialog(session), 15, "the closed-lid alert")
    result = [None]
    thread = threading.Thread(target=lambda: result.__setitem__(0, control.cli("off")))
    thread.start()
    time.sleep(1.5)
    if not thread.is_alive():
        raise Failure(f"off was answered while the warning was up: {result[0]}")
    answer_dialog(session, "Escape")
    thread.join(30)
    if asking is not None:
        asking.join(30)
    if result[0] is None or result[0].returncode != 0 or control.status()["mode"] != "off":
        raise Failure(f"off after the warning: {result[0]}, {control.status()}")
    ok("a command during a tray alert waits for its answer, then runs: off is off")

    # During the alert: status answers at once with the mode in force; a request whose caller
    # gave up is not carried out after the answer; a waiting one says why it waits.
    # The alert comes from a click where the helper is installed, else from asking for the mode.
    icon = wait_for(session.icon, 15, "the icon")
    session.press(icon, 1, tray_e2e.CLICK_SECONDS)  # off -> Keep Awake
    control.expect_mode("keepAwake", "a click")
    asking = None
    if helper_installed():
        session.press(icon, 1, tray_e2e.CLICK_SECONDS)  # -> closed lid: an alert
    else:
        asking = threading.Thread(target=lambda: control.cli("on", "--closed-lid"))
        asking.start()
    wait_for(lambda: dialog(session), 15, "the closed-lid alert")
    started = time.monotonic()
    state = control.status()
    if state["mode"] != "keepAwake" or time.monotonic() - started > 5:
        raise Failure(f"status during the alert: {state}")
    abandoned = session.run(["timeout", "2", session.wakecup, "off"], timeout=30)
    if abandoned.returncode != 124 or "waiting for the alert on screen" not in abandoned.stderr:
        raise Failure(f"timeout 2 wakecup off: {abandoned.returncode} {abandoned.stderr!r}")
    answer_dialog(session, "Escape")
    if asking is not None:
        asking.join(30)
    time.sleep(1)
    if control.status()["mode"] != "keepAwake":
        raise Failure("the abandoned off was carried out after the alert")
    ok("during an alert: status answers at once with the mode in force; an off whose caller "
       "gave up is dropped")
    control.call("SetMode", "off")

    # A click on the cup: PropertiesChanged tells a listener.
    monitor = session.spawn(["dbus-monitor", "--session",
                             f"type='signal',path='{PATH}',member='PropertiesChanged'"],
                            "monitor.out")
    time.sleep(0.5)
    icon = wait_for(session.icon, 15, "the icon")
    session.press(icon, 1, tray_e2e.CLICK_SECONDS)
    control.expect_mode("keepAwake", "a click")
    log = os.path.join(session.workdir, "monitor.out")

    def signalled():
        with open(log, encoding="utf-8", errors="replace") as file:
            text = file.read()
        return "PropertiesChanged" in text and '"Mode"' in text and '"keepAwake"' in text \
            and '"ToolTip"' in text

    wait_for(signalled, 10, "PropertiesChanged with Mode and ToolTip after a click")
    monitor.terminate()
    ok("a click on the cup sends PropertiesChanged with the new Mode and ToolTip")
    control.call("SetMode", "off")


def hot_scenario(session):
    """The real program in a mount namespace where the thermal zones say it is very hot."""
    fixture = os.path.join(session.workdir, "thermal")
    zone = os.path.join(fixture, "thermal_zone0")
    os.makedirs(zone)
    for name, value in [("type", "x86_pkg_temp"), ("temp", "99000"), ("mode", "enabled"),
                        ("trip_point_0_type", "hot"), ("trip_point_0_temp", "80000"),
                        ("trip_point_1_type", "critical"), ("trip_point_1_temp", "105000")]:
        with open(os.path.join(zone, name), "w", encoding="utf-8") as file:
            file.write(value + "\n")
    prefix = ["unshare", "--mount", "--propagation", "private"]
    if os.geteuid() != 0:
        prefix = ["unshare", "--map-current-user", "--mount", "--propagation", "private"]
    probe = session.run(prefix + ["mount", "--bind", fixture, "/sys/class/thermal"])
    if probe.returncode != 0:
        print(f"skipped: the thermal refusal (no mount namespace here: {probe.stderr.strip()})")
        return
    wakecup, control = start(session, prefix + [
        "sh", "-c", 'mount --bind "$1" /sys/class/thermal && exec "$2"', "sh", fixture,
        session.wakecup])
    if control.cli("on").returncode != 0:
        raise Failure("Keep Awake is refused when hot; only the closed-lid mode should be")
    thread, box = call_in_background(control, "SetMode", "keepAwakeClosedLid")
    answer_dialog(session, "Return")
    thread.join(30)
    code, out, err = box.get("result", (None, "", "no answer"))
    if code == 0 or "io.github.wakecup.Error.TooHot" not in err:
        raise Failure(f"SetMode keepAwakeClosedLid when hot: {code} {out} {err}")
    if control.status()["mode"] != "keepAwake":
        raise Failure("a refused closed-lid request changed the mode")
    ok("too hot: the closed-lid mode is refused with TooHot, after the same alert as a click")
    stop(session, wakecup)


FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def wall_clock_scenario(session):
    """A suspend as the program sees it: the wall clock one hour on, the monotonic clock not,
    then logind's PrepareForSleep(false). A 30-minute keep-awake must end at once."""
    linked = session.run(["ldd", session.wakecup]).stdout
    if not os.path.exists(FAKETIME) or "libasan" in linked or "libtsan" in linked:
        print("skipped: the wall-clock jump (no libfaketime, or a sanitizer build)")
        return
    result = session.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                          "--print-pid=1"])
    lines = result.stdout.split()
    if result.returncode != 0 or len(lines) < 2:
        raise Failure("could not start a private system bus: " + result.stderr)
    system_address, system_pid = lines[0], int(lines[1])
    offset = os.path.join(session.workdir, "faketime")
    with open(offset, "w", encoding="utf-8") as file:
        file.write("+0\n")
    saved = dict(session.env)
    try:
        session.env["DBUS_SYSTEM_BUS_ADDRESS"] = system_address
        session.spawn(["/usr/bin/python3", "-m", "dbusmock", "--system", "org.freedesktop.login1",
                       "/org/freedesktop/login1", "org.freedesktop.login1.Manager"],
                      "logind.out")
        wait_for(lambda: "boolean true" in session.run(
            ["dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.login1"]).stdout,
                 15, "the mock logind")
        faked = dict(session.env, LD_PRELOAD=FAKETIME, FAKETIME_TIMESTAMP_FILE=offset,
                     FAKETIME_NO_CACHE="1", DONT_FAKE_MONOTONIC="1")
        log = open(os.path.join(session.workdir, "wakecup-faketime.out"), "ab")
        wakecup = subprocess.Popen([session.wakecup], env=faked, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT)
        session.processes.append(wakecup)
        control = Control(session)
        wait_for(lambda: control.cli("status").returncode == 0, 20, "wakecup under libfaketime")
        if control.cli("on", "30m").returncode != 0:
            raise Failure("on 30m failed under libfaketime")
        state = control.status()
        if state["mode"] != "keepAwake" or not 1795 <= state["timeLeft"] <= 1800:
            raise Failure(f"on 30m: {state}")
        calls_before = len(session.inhibitor_calls())
        with open(offset, "w", encoding="utf-8") as file:
            file.write("+3600\n")
        emitted_at = None
        for starting in ("true", "false"):
            emitted_at = time.time()
            emitted = session.run(["gdbus", "call", "--system", "--dest", "org.freedesktop.login1",
                                   "--object-path", "/org/freedesktop/login1", "--method",
                                   "org.freedesktop.DBus.Mock.EmitSignal",
                                   "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                                   f"[<{starting}>]"])
            if emitted.returncode != 0:
                raise Failure("could not emit PrepareForSleep: " + emitted.stderr)
        wait_for(lambda: control.status()["mode"] == "off", 5, "off after the clock jump")
        # The mock stamps each call with its wall-clock time (not faked: it runs outside).
        with open(session.mock_log, encoding="utf-8") as file:
            stamps = [float(line.split(" ", 1)[0]) for line in file.read().splitlines()
                      if " UnInhibit" in line]
        took = stamps[-1] - emitted_at
        if took > 1.0:
            raise Failure(f"off only {took:.2f} s after the resume")
        calls = [name for name, _ in session.inhibitor_calls()[calls_before:]]
        if calls != ["UnInhibit"]:
            raise Failure(f"after the deadline the inhibitor saw {calls}")
        ok(f"under libfaketime, the wall clock an hour on and a resume: off after {took:.2f} s, "
           "one lock given back")
        stop(session, wakecup)
    finally:
        session.env.clear()
        session.env.update(saved)
        try:
            os.kill(system_pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


def deep_settings_scenario(session):
    """A valid settings file under the size limit that nests 400,000 arrays deep."""
    folder = os.path.join(session.env["XDG_CONFIG_HOME"], "wakecup")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "defaults.json")
    deep = '{"ModeAvailable.keepAwake": true, "x": ' + "[" * 400000 + "]" * 400000 + "}"
    with open(path, "w", encoding="utf-8") as file:
        file.write(deep)
    wakecup, control = start(session, [session.wakecup])
    icon = wait_for(session.icon, 15, "the icon")
    session.press(icon, 3, tray_e2e.CLICK_SECONDS)
    wait_for(session.menu_is_open, 5, "the menu with the deep settings file")
    # The first item that takes a choice: "Keep Awake" under "Cycle through", which writes.
    session.key("Down")
    session.key("Return")
    aside = wait_for(lambda: os.path.exists(path) and
                     [name for name in os.listdir(folder) if ".corrupt-" in name], 10,
                     "the deep settings file set aside and a new one written")
    with open(os.path.join(folder, aside[0]), encoding="utf-8") as file:
        if file.read() != deep:
            raise Failure("the file set aside is not the deep file")
    with open(path, encoding="utf-8") as file:
        written = json.load(file)
    if written.get("ModeAvailable.keepAwake") is not False or wakecup.poll() is not None:
        raise Failure(f"after the write: {written}, exit {wakecup.poll()}")
    if control.cli("status").returncode != 0:
        raise Failure("wakecup does not answer after the write")
    ok("a 400,000-deep settings file: starts, the menu works, the first write sets it aside")
    stop(session, wakecup)


def not_running_scenario(session):
    marker = os.path.join(session.workdir, "ran")
    control = Control(session)
    result = control.cli("status")
    if result.returncode != 3 or "not running" not in result.stderr:
        raise Failure(f"status with no wakecup: {result.returncode} {result.stderr}")
    result = control.cli("while", "--", "touch", marker)
    if result.returncode != 125 or os.path.exists(marker) or "not run" not in result.stderr:
        raise Failure(f"while with no wakecup: {result.returncode} {result.stderr}")
    ok("with no wakecup running: status exits 3, while exits 125 and does not run the command")


def scenario(session):
    session.start_tray_session()
    wakecup, control = start(session, [session.wakecup])
    wait_for(session.icon, 15, "the icon to dock in the tray")
    command_line_scenario(session, control)
    while_scenario(session, control)
    bus_scenario(session, control)
    stop(session, wakecup)
    wall_clock_scenario(session)
    deep_settings_scenario(session)
    not_running_scenario(session)
    hot_scenario(session)


def main():
    return tray_e2e.run_e2e(__doc__, TOOLS, "wakecup-control-e2e-", tray_e2e.Session, scenario,
                            (Failure, subprocess.TimeoutExpired, OSError, ValueError))

if __name__ == "__main__":
    sys.exit(main())
