#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The closed-lid mode against real desktop power managers.

Each power manager runs for real under Xvfb on a private session bus, with a python-dbusmock
logind (whose locks carry the caller's real uid and pid) and UPower on a private system bus.
Closing the lid is the UPower mock's LidIsClosed; a suspend is the power manager calling logind's
Suspend. For each: with the mode off, closing the lid suspends (so the checks can fail); with the
mode on it does not; after Off the person's settings are back byte for byte and closing the lid
suspends again; after a SIGKILL with the mode on the next start gives them back; a setting the
person changed meanwhile is kept; a lid action the person sets during the mode is reported by the
service's check as no longer prevented, naming the desktop. The mode is driven by
wakecup_lid_lever_probe, which runs the app's lid service with every lever, and a stand-in for the
helper that sets the logind mock.

With MATE, and WAKECUP_PROGRAM naming the program (root only), the real program runs too, in a
private mount namespace where sudo is that stand-in, the password-free rule is in place and the
helper is where the package puts it: after a SIGKILL of the program with the mode on its next
start gives the settings back, and a lid action the person sets during the mode ends the
closed-lid mode (plain Keep Awake stays) within the program's check interval.

PowerDevil runs as the one installed: Plasma 5's against powermanagementprofilesrc, Plasma 6's
against a powerdevilrc of the person's own. csd-power 6 learns the displays from Muffin, so
Muffin runs on the Xvfb screen first, as in a Cinnamon session.

GNOME's gsd-power runs docked: stand-ins for gnome-session and Mutter's display configuration
report an active session and an external monitor beside the built-in panel (its list for gsd 43,
the HasExternalMonitor property for gsd 48). gsd-power then holds
the lid lock and never suspends itself; logind decides once the monitor goes and gsd-power lets
go, which the mock cannot act out, so the run applies logind's rule to the mock's settings.

    lid_levers_e2e.py PATH/TO/wakecup_lid_lever_probe

WAKECUP_LID_E2E=powerdevil,mate,cinnamon,gnome picks scenarios (all by default).
Exit status 0 when every check passed, 1 on the first failure, 77 when a daemon or tool is missing.
"""

import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import tray_e2e  # noqa: E402
from tray_e2e import Failure, ok, wait_for  # noqa: E402

POWERDEVIL = "/usr/lib/x86_64-linux-gnu/libexec/org_kde_powerdevil"
MATE = "/usr/bin/mate-power-manager"
CSD = "/usr/bin/csd-power"
GSD = "/usr/libexec/gsd-power"
CINNAMON_DESKTOP = "/usr/lib/x86_64-linux-gnu/libcinnamon-desktop.so.4"
TOOLS = ["Xvfb", "dbus-daemon"]
LID_SECONDS = 3.0  # longer than any power manager takes to act on the lid
# gsd-power's lid lock: its reason, and how long it keeps the lock after a start or a monitor
# change when nothing else makes it keep it.
GSD_WHY = "External monitor attached or configuration changed recently"
GSD_GRACE_SECONDS = 8

# The helper's stand-in: "prevent" makes the logind mock ignore the lid, "restore" suspend.
FAKE_SUDO = """#!/bin/sh
[ "$2" = prevent ] && value=ignore || value=suspend
exec /usr/bin/python3 -c "import dbus, sys
m = dbus.Interface(dbus.SystemBus().get_object('org.freedesktop.login1', '/org/freedesktop/login1'),
                   'org.freedesktop.DBus.Mock')
m.UpdateProperties('org.freedesktop.login1.Manager', {'HandleLidSwitch': sys.argv[1],
    'HandleLidSwitchExternalPower': sys.argv[1], 'HandleLidSwitchDocked': 'ignore'})" "$value"
"""

DBUS_CALL = """import dbus, json, sys
bus = dbus.SystemBus() if sys.argv[1] == 'system' else dbus.SessionBus()
method = bus.get_object(sys.argv[2], sys.argv[3]).get_dbus_method(sys.argv[5], sys.argv[4])
result = method(*json.loads(sys.argv[6]))
print(json.dumps(result))
"""


class LidSession(tray_e2e.Session):
    """Xvfb, private session and system buses, the logind and UPower mocks."""

    def __init__(self, probe, workdir):
        super().__init__(probe, workdir)
        self.probe = probe
        self.system_bus_pid = None
        self.env["XDG_STATE_HOME"] = os.path.join(self.env["HOME"], ".local", "state")
        self.env["XDG_DATA_DIRS"] = "/usr/local/share:/usr/share"
        self.sudo = os.path.join(workdir, "sudo")
        with open(self.sudo, "w") as script:
            script.write(FAKE_SUDO)
        os.chmod(self.sudo, 0o755)

    def start_system(self):
        result = self.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                           "--print-pid=1"])
        lines = result.stdout.split()
        if result.returncode != 0 or len(lines) < 2:
            raise Failure("could not start a private system bus: " + result.stderr)
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = lines[0]
        self.system_bus_pid = int(lines[1])
        self.spawn(["/usr/bin/python3", "-m", "dbusmock", "--system", "-l",
                    os.path.join(self.workdir, "logind.log"), "--template",
                    os.path.join(HERE, "logind_callers.py")], "logind.out")
        self.spawn(["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "upower",
                    "-p", '{"LidIsPresent": true, "OnBattery": false}'], "upower.out")
        wait_for(lambda: self.has_owner("system", "org.freedesktop.login1")
                 and self.has_owner("system", "org.freedesktop.UPower"), 20, "the system mocks")
        self.call("system", "org.freedesktop.login1", "/org/freedesktop/login1",
                  "org.freedesktop.DBus.Mock", "AddProperties",
                  ["org.freedesktop.login1.Manager",
                   {"HandleLidSwitch": "suspend", "HandleLidSwitchExternalPower": "suspend",
                    "HandleLidSwitchDocked": "ignore"}])
        # The session PowerDevil asks for ("auto"), active, of this user.
        self.call("system", "org.freedesktop.login1", "/org/freedesktop/login1",
                  "org.freedesktop.DBus.Mock", "AddSession",
                  ["auto", "seat0", os.getuid(), "tester", True])

    def close(self):
        super().close()
        if self.system_bus_pid:
            try:
                os.kill(self.system_bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass

    def screenshot_all(self, name):
        pass

    # -- D-Bus -----------------------------------------------------------------------------------

    def call(self, bus, name, path, interface, method, arguments=()):
        import json
        result = self.run(["/usr/bin/python3", "-c", DBUS_CALL, bus, name, path, interface, method,
                           json.dumps(list(arguments))], timeout=20)
        if result.returncode != 0:
            raise Failure(f"{method} on {name} failed: {result.stderr.strip()[-400:]}")
        return json.loads(result.stdout)

    def has_owner(self, bus, name):
        try:
            return self.call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "NameHasOwner", [name])
        except Failure:
            return False

    def lid_holders(self):
        return [entry for entry in self.call("system", "org.freedesktop.login1",
                                             "/org/freedesktop/login1",
                                             "org.freedesktop.login1.Manager", "ListInhibitors")
                if "handle-lid-switch" in entry[0].split(":")]

    def suspends(self):
        return len(self.call("system", "org.freedesktop.login1", "/org/freedesktop/login1",
                             "org.freedesktop.DBus.Mock", "GetMethodCalls", ["Suspend"]))

    def set_lid(self, closed):
        self.call("system", "org.freedesktop.UPower", "/org/freedesktop/UPower",
                  "org.freedesktop.DBus.Properties", "Set",
                  ["org.freedesktop.UPower", "LidIsClosed", closed])

    def lid_close_suspends(self):
        """Closes and opens the lid; whether the power manager asked logind to suspend."""
        before = self.suspends()
        self.set_lid(True)
        time.sleep(LID_SECONDS)
        self.set_lid(False)
        time.sleep(0.5)
        return self.suspends() > before

    # -- the mode ----------------------------------------------------------------------------------

    def probe_run(self, command):
        result = self.run([self.probe, command, self.sudo], timeout=90)
        with open(os.path.join(self.workdir, "probe.out"), "a") as log:
            log.write(f"== {command}\n{result.stdout}{result.stderr}")
        return result.stdout.strip() == "ok"

    def probe_hold_and_kill(self):
        log = open(os.path.join(self.workdir, "probe-hold.out"), "w+")
        process = subprocess.Popen([self.probe, "hold", self.sudo], env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        try:
            def answered():
                log.seek(0)
                return log.read().strip()
            answer = wait_for(answered, 90, "the probe to switch the mode on")
            if not answer.startswith("ok"):
                raise Failure("the mode did not switch on before the kill: " + answer)
        finally:
            process.send_signal(signal.SIGKILL)
            process.wait(timeout=10)

    def expect_mode(self, what, checks):
        """The common run: checks is a dict of callbacks for the desktop at hand."""
        if not self.lid_close_suspends():
            raise Failure(f"{what}: closing the lid did not suspend with the mode off")
        ok(f"{what}: with the mode off, closing the lid suspends")
        original = checks["snapshot"]()

        if not self.probe_run("on"):
            raise Failure(f"{what}: the mode did not switch on")
        if self.lid_close_suspends():
            raise Failure(f"{what}: closing the lid suspended with the mode on")
        ok(f"{what}: with the mode on, closing the lid does not suspend")

        if not self.probe_run("off"):
            raise Failure(f"{what}: the mode did not switch off")
        if checks["snapshot"]() != original:
            raise Failure(f"{what}: the settings are not back after Off")
        if not self.lid_close_suspends():
            raise Failure(f"{what}: closing the lid does not suspend after Off")
        ok(f"{what}: after Off the settings are back byte for byte and the lid suspends again")

        self.probe_hold_and_kill()
        if checks["snapshot"]() == original:
            raise Failure(f"{what}: the mode changed nothing before the kill")
        if not self.probe_run("start"):
            raise Failure(f"{what}: the next start did not give back")
        if checks["snapshot"]() != original:
            raise Failure(f"{what}: the next start did not give the settings back")
        if not self.lid_close_suspends():
            raise Failure(f"{what}: closing the lid does not suspend after the next start")
        ok(f"{what}: after a SIGKILL with the mode on, the next start gives the settings back")

        if not self.probe_run("on"):
            raise Failure(f"{what}: the mode did not switch on again")
        checks["person_changes"]()
        if not self.probe_run("off"):
            raise Failure(f"{what}: the mode did not switch off again")
        checks["person_change_kept"]()
        ok(f"{what}: a setting the person changed during the mode is kept, the rest given back")

    def expect_person_takes_the_lid_back(self, what, desktop, set_ac, values, ac, battery):
        """With hibernate as their choice on AC, during the mode the person sets it to suspend:
        the service's check reports the prevention lost, naming the desktop, and Off keeps their
        new choice and gives back the rest."""
        set_ac("'hibernate'")
        log = open(os.path.join(self.workdir, "probe-watch.out"), "w+")
        process = subprocess.Popen([self.probe, "watch", self.sudo], env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)

        def lines():
            log.seek(0)
            return log.read().split("\n")
        try:
            wait_for(lambda: "held" in lines() or "failed" in lines(), 90,
                     f"{what}: the watching probe to switch the mode on")
            if lines()[0] != "ok" or "held" not in lines():
                raise Failure(f"{what}: the mode did not switch on and hold: {lines()}")
            if self.lid_close_suspends():
                raise Failure(f"{what}: closing the lid suspended with the mode on")
            set_ac("'suspend'")
            started = time.monotonic()
            wait_for(lambda: any(line.startswith("off ") for line in lines()), 30,
                     f"{what}: the check to notice the person's lid action")
            noticed = time.monotonic() - started
            expected = ["ok", "held", f"lost: {desktop}", "off ok"]
            if [line for line in lines() if line] != expected:
                raise Failure(f"{what}: expected {expected}, got {lines()}")
            process.wait(timeout=10)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=10)
        now = values()
        if now[ac] != "'suspend'" or now[battery] != "'suspend'":
            raise Failure(f"{what}: expected the person's AC choice kept and battery given back: "
                          f"{now[ac]}, {now[battery]}")
        if not self.lid_close_suspends():
            raise Failure(f"{what}: closing the lid does not suspend after the person's change")
        ok(f"{what}: a lid action the person sets during the mode is noticed within "
           f"{noticed:.1f} s, naming {desktop}; Off keeps it and the lid suspends again")

    def start_daemon(self, argv, log_name, holder_program):
        process = self.spawn(argv, log_name)

        def holding():
            if process.poll() is not None:
                raise Failure(f"{argv[0]} exited; see {log_name}")
            return any(self.program_of(entry[5]) == holder_program for entry in self.lid_holders())
        wait_for(holding, 60, f"{holder_program} to hold the lid")
        return process

    @staticmethod
    def program_of(pid):
        try:
            return os.path.basename(os.readlink(f"/proc/{pid}/exe"))
        except OSError:
            return ""

    def stop(self, process):
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=10)


def plasma_of_powerdevil():
    """The Plasma version the installed PowerDevil is built for, from the KDE libraries it links."""
    with open(POWERDEVIL, "rb") as binary:
        return 6 if b"libKF6" in binary.read() else 5


def set_kconfig(text, group, key, value):
    """`text` with `key=value` in `group`, as KConfig writes it."""
    lines = text.split("\n")
    if group not in lines:
        return text.rstrip("\n") + ("\n\n" if text.strip() else "") + f"{group}\n{key}={value}\n"
    at = lines.index(group) + 1
    while at < len(lines) and lines[at] and not lines[at].startswith("["):
        if lines[at].startswith(key + "="):
            lines[at] = f"{key}={value}"
            return "\n".join(lines)
        at += 1
    lines.insert(lines.index(group) + 1, f"{key}={value}")
    return "\n".join(lines)


def kconfig_value(text, group, key):
    lines = text.split("\n")
    if group not in lines:
        return None
    for line in lines[lines.index(group) + 1:]:
        if not line or line.startswith("["):
            return None
        if line.startswith(key + "="):
            return line.split("=", 1)[1]
    return None


def powerdevil_scenario(session):
    if plasma_of_powerdevil() == 6:
        powerdevil6_scenario(session)
    else:
        powerdevil5_scenario(session)


def powerdevil5_scenario(session):
    config = os.path.join(session.env["XDG_CONFIG_HOME"], "powermanagementprofilesrc")
    daemon = session.start_daemon([POWERDEVIL], "powerdevil.out", "org_kde_powerdevil")
    wait_for(lambda: os.path.exists(config), 30, "PowerDevil's profiles")

    def snapshot():
        with open(config, "rb") as file:
            return file.read()

    def person_changes():
        # As System Settings would write it: [AC] lid action "lock screen".
        text = snapshot().decode()
        head, tail = text.split("[AC][HandleButtonEvents]\n", 1)
        tail = tail.replace("lidAction=0", "lidAction=32", 1)
        with open(config, "w") as file:
            file.write(head + "[AC][HandleButtonEvents]\n" + tail)

    def person_change_kept():
        text = snapshot().decode()
        groups = {block.split("\n", 1)[0]: block for block in text.split("\n[")}
        ac = [block for name, block in groups.items() if name.startswith("AC][HandleButtonEvents")]
        battery = [block for name, block in groups.items()
                   if name.startswith("Battery][HandleButtonEvents")]
        if not ac or "lidAction=32" not in ac[0]:
            raise Failure("PowerDevil: the person's [AC] lid action was not kept:\n" + text)
        if not battery or "lidAction=1" not in battery[0]:
            raise Failure("PowerDevil: [Battery] was not given back:\n" + text)

    session.expect_mode("PowerDevil 5", {"snapshot": snapshot, "person_changes": person_changes,
                                         "person_change_kept": person_change_kept})
    session.stop(daemon)


# A person's own powerdevilrc: PowerDevil 6 writes only what differs from its defaults (on AC a
# shut lid suspends), here a display timeout and the battery's lid action said outright.
POWERDEVIL6_RC = """[AC][Display]
TurnOffDisplayIdleTimeoutSec=600

[Battery][SuspendAndShutdown]
LidAction=1
"""


def powerdevil6_scenario(session):
    config_home = session.env["XDG_CONFIG_HOME"]
    config = os.path.join(config_home, "powerdevilrc")
    os.makedirs(config_home, exist_ok=True)
    with open(config, "w") as file:
        file.write(POWERDEVIL6_RC)
    daemon = session.start_daemon([POWERDEVIL], "powerdevil.out", "org_kde_powerdevil")
    # PowerDevil 6 leaves Plasma 5's file holding only a note that it migrated: no sign of a
    # Plasma 5 desktop for the levers to go by.
    profiles = os.path.join(config_home, "powermanagementprofilesrc")
    wait_for(lambda: os.path.exists(profiles), 30, "PowerDevil 6's migration note")

    def snapshot():
        with open(config, "rb") as file:
            return file.read()

    def person_changes():
        # As System Settings would write it: [AC] lid action "lock screen".
        text = set_kconfig(snapshot().decode(), "[AC][SuspendAndShutdown]", "LidAction", "32")
        with open(config, "w") as file:
            file.write(text)

    def person_change_kept():
        text = snapshot().decode()
        if kconfig_value(text, "[AC][SuspendAndShutdown]", "LidAction") != "32":
            raise Failure("PowerDevil 6: the person's [AC] lid action was not kept:\n" + text)
        if kconfig_value(text, "[Battery][SuspendAndShutdown]", "LidAction") != "1":
            raise Failure("PowerDevil 6: [Battery] was not given back:\n" + text)
        if kconfig_value(text, "[LowBattery][SuspendAndShutdown]", "LidAction") is not None:
            raise Failure("PowerDevil 6: a lid action the person never set stayed:\n" + text)

    session.expect_mode("PowerDevil 6", {"snapshot": snapshot, "person_changes": person_changes,
                                         "person_change_kept": person_change_kept})
    session.stop(daemon)


GSETTINGS = """import json, sys
from gi.repository import Gio
settings = Gio.Settings.new(sys.argv[1])
if len(sys.argv) == 2:
    values = {}
    for key in settings.props.settings_schema.list_keys():
        value = settings.get_user_value(key)
        values[key] = None if value is None else value.print_(True)
    print(json.dumps(values, sort_keys=True))
else:
    from gi.repository import GLib
    settings.set_value(sys.argv[2], GLib.Variant.parse(None, sys.argv[3], None, None))
    Gio.Settings.sync()
"""


def gsettings_scenario(session, what, desktop, schema, keys, argv, program, extra=(),
                       helpers=()):
    """A power manager that reads the lid from two GSettings keys (on AC, on battery), started
    after the processes it needs (`helpers`)."""
    ac, battery = keys

    def gsettings(*arguments):
        result = session.run(["/usr/bin/python3", "-c", GSETTINGS, schema, *arguments], timeout=20)
        if result.returncode != 0:
            raise Failure(f"gsettings {schema} {arguments}: {result.stderr.strip()[-300:]}")
        return result.stdout

    # The person's own choice on AC; battery left at its default (unset).
    gsettings(ac, "'suspend'")
    for key, value in extra:
        gsettings(key, value)
    started = [start() for start in helpers]
    daemon = session.start_daemon(argv, program + ".out", program)

    def person_changes():
        gsettings(battery, "'hibernate'")

    def person_change_kept():
        values = __import__("json").loads(gsettings())
        if values[battery] != "'hibernate'" or values[ac] != "'suspend'":
            raise Failure(f"{what}: expected the person's battery choice kept and AC given back: "
                          f"{values[ac]}, {values[battery]}")
        gsettings(battery, "'suspend'")

    session.expect_mode(what, {"snapshot": gsettings, "person_changes": person_changes,
                               "person_change_kept": person_change_kept})
    session.expect_person_takes_the_lid_back(what, desktop, lambda value: gsettings(ac, value),
                                             lambda: __import__("json").loads(gsettings()),
                                             ac, battery)
    if what == "mate-power-manager":
        whole_program_scenario(session, what, lambda value: gsettings(ac, value),
                               lambda: __import__("json").loads(gsettings()), ac)
    session.stop(daemon)
    for process in started:
        session.stop(process)


# The real program in a private mount namespace where sudo is the helper's stand-in, the
# password-free rule is in place and the helper sits where the package puts it (all only there).
WHOLE_PROGRAM = """set -e
mount -t tmpfs tmpfs /etc/sudoers.d
install -m 0440 /dev/null /etc/sudoers.d/wakecup-lid-$(id -u)
mount --bind "$1" /usr/bin/sudo
mkdir -p "$2/upper/wakecup" "$2/work"
install -m 0755 "$1" "$2/upper/wakecup/wakecup-lid"
mount -t overlay overlay -o "lowerdir=/usr/libexec,upperdir=$2/upper,workdir=$2/work" /usr/libexec
exec "$3"
"""


def whole_program_scenario(session, what, set_ac, values, ac):
    """The same with the real program: after a SIGKILL with the mode on, its next start gives the
    settings back; and a lid action the person sets during the mode ends the closed-lid mode
    within the app's check interval."""
    wakecup = os.environ.get("WAKECUP_PROGRAM")
    if not wakecup or os.getuid() != 0:
        print(f"skipped: {what} with the whole program (needs WAKECUP_PROGRAM and root)")
        return
    if session.tray is None:
        if not session.name_has_owner("org.freedesktop.PowerManagement"):
            session.start_inhibitor()
        session.start_tray()
    overlay = os.path.join(session.workdir, "libexec")

    def start():
        process = session.spawn(["unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                                 WHOLE_PROGRAM, "sh", session.sudo, overlay, wakecup],
                                "wakecup.out")

        def taking_commands():
            if process.poll() is not None:
                raise Failure(f"{what}: wakecup exited with {process.returncode}; see wakecup.out")
            return session.run([wakecup, "status"], timeout=20).returncode == 0
        wait_for(taking_commands, 30, f"{what}: wakecup to take commands")
        return process

    def status():
        import json
        return json.loads(session.run([wakecup, "status", "--json"], timeout=20).stdout)

    def switch_on():
        result = session.run([wakecup, "on", "--closed-lid"], timeout=90)
        if result.returncode != 0 or not status()["lidSleepPrevented"]:
            raise Failure(f"{what}: wakecup did not switch the closed-lid mode on: "
                          f"{result.stdout}{result.stderr} {status()}")

    set_ac("'suspend'")
    original = values()
    process = start()
    switch_on()
    if session.lid_close_suspends():
        raise Failure(f"{what}: closing the lid suspended with wakecup's closed-lid mode on")
    process.send_signal(signal.SIGKILL)
    process.wait(timeout=10)
    if values() == original:
        raise Failure(f"{what}: wakecup's mode changed nothing before the kill")
    process = start()
    wait_for(lambda: values() == original, 20, f"{what}: wakecup's next start to give back")
    if not session.lid_close_suspends():
        raise Failure(f"{what}: closing the lid does not suspend after wakecup's next start")
    ok(f"{what}: after a SIGKILL of wakecup itself with the mode on, its next start gives the "
       "settings back and the lid suspends again")

    switch_on()
    set_ac("'hibernate'")
    started = time.monotonic()
    wait_for(lambda: not status()["lidSleepPrevented"], 45,
             f"{what}: wakecup to notice the person's lid action")
    noticed = time.monotonic() - started
    now = status()
    if now["mode"] != "keepAwake" or values()[ac] != "'hibernate'":
        raise Failure(f"{what}: expected plain Keep Awake and the person's choice kept: {now}, "
                      f"{values()[ac]}")
    wait_for(lambda: values() == dict(original, **{ac: "'hibernate'"}), 20,
             f"{what}: the rest to be given back")
    process.terminate()
    process.wait(timeout=15)
    ok(f"{what}: a lid action the person sets while wakecup's closed-lid mode is on ends that mode "
       f"after {noticed:.1f} s (plain Keep Awake stays), keeps the choice and gives back the rest")


def mate_scenario(session):
    # No screen locker runs here, and locking first would wait for one.
    gsettings_scenario(session, "mate-power-manager", "MATE's power manager",
                       "org.mate.power-manager",
                       ("button-lid-ac", "button-lid-battery"), [MATE], "mate-power-manager",
                       extra=(("lock-suspend", "false"),))


def csd_reads_muffin():
    """Whether csd-power learns the displays from Muffin's org.cinnamon.Muffin.DisplayConfig
    (cinnamon-desktop 6) rather than from XRandR (5): until Muffin answers it never gets to the
    lid, and takes no lid lock."""
    try:
        with open(CINNAMON_DESKTOP, "rb") as library:
            return b"org.cinnamon.Muffin.DisplayConfig" in library.read()
    except OSError:
        return False


def start_muffin(session):
    """Cinnamon's window manager on the Xvfb screen, as the Cinnamon session runs it."""
    if not shutil.which("muffin"):
        raise Failure("csd-power reads the displays from Muffin, which is not installed")
    process = session.spawn(["muffin", "--x11", "--replace", "--sm-disable"], "muffin.out")
    wait_for(lambda: session.has_owner("session", "org.cinnamon.Muffin.DisplayConfig"), 30,
             "Muffin's display configuration")
    return process


def cinnamon_scenario(session):
    # Xvfb's one screen counts as an external monitor for csd-power.
    helpers = (lambda: start_muffin(session),) if csd_reads_muffin() else ()
    gsettings_scenario(session, "csd-power", "Cinnamon's power settings",
                       "org.cinnamon.settings-daemon.plugins.power",
                       ("lid-close-ac-action", "lid-close-battery-action"), [CSD], "csd-power",
                       extra=(("lid-close-suspend-with-external-monitor", "true"),),
                       helpers=helpers)


def gnome_scenario(session):
    """gsd-power docked to an external monitor: it holds the lid lock for as long as the monitor is
    on and calls no Suspend on lid close; logind decides once the monitor goes."""
    here = os.path.dirname(os.path.abspath(__file__))
    display_config = "org.gnome.Mutter.DisplayConfig"
    for name, template in (("org.gnome.SessionManager", os.path.join(here, "gnome_session.py")),
                           (display_config, os.path.join(here, "display_config.py")),
                           ("org.gnome.ScreenSaver", "gnome_screensaver")):
        stem = os.path.basename(template).removesuffix(".py")
        session.spawn(["/usr/bin/python3", "-m", "dbusmock", "--session", "-l",
                       os.path.join(session.workdir, stem + ".log"), "--template", template],
                      stem + ".out")
        wait_for(lambda name=name: session.has_owner("session", name), 20, name)
    daemon = session.start_daemon([GSD], "gsd-power.out", "gsd-power")
    taken = time.monotonic()

    def gsd_holds():
        return any(session.program_of(entry[5]) == "gsd-power" and entry[2] == GSD_WHY
                   for entry in session.lid_holders())

    def plug(connected):
        session.call("session", display_config, "/org/gnome/Mutter/DisplayConfig",
                     "org.freedesktop.DBus.Mock", "SetExternalMonitor", [connected])

    def monitor_reads():
        """How often gsd-power asked for the monitors: their list (gsd 43) or whether an
        external one is on (gsd 48)."""
        with open(os.path.join(session.workdir, "display_config.log")) as log:
            return sum(1 for line in log if line.split()[1:2] == ["GetResources"]
                       or line.rstrip().endswith(".HasExternalMonitor"))

    def logind_setting(key):
        return session.call("system", "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.DBus.Properties", "Get",
                            ["org.freedesktop.login1.Manager", key])

    def logind_would(docked):
        """logind's rule for a shut lid, on external power: nothing while anyone holds the lid
        lock; else the docked setting while an external monitor is on, or the one for AC."""
        if session.lid_holders():
            return "held"
        return logind_setting("HandleLidSwitchDocked" if docked else
                              "HandleLidSwitchExternalPower")

    def close_lid_and_undock(what):
        """Shuts the lid while docked, then unplugs the monitor with the lid shut. Returns what
        logind would do docked and undocked, and whether anyone called Suspend meanwhile."""
        before = session.suspends()
        reads = monitor_reads()
        session.set_lid(True)
        time.sleep(LID_SECONDS)
        # gsd-power reads the monitors anew on every lid close: it saw this one.
        if monitor_reads() <= reads:
            raise Failure(f"{what}: gsd-power did not react to the lid closing")
        if not gsd_holds():
            raise Failure(f"{what}: gsd-power let go of the lid while the monitor is on")
        docked = logind_would(True)
        plug(False)
        unplugged = time.monotonic()
        wait_for(lambda: not session.lid_holders(), GSD_GRACE_SECONDS + 15,
                 f"{what}: gsd-power to let go of the lid after the monitor went")
        released = time.monotonic() - unplugged
        undocked = logind_would(False)
        time.sleep(1.0)
        called = session.suspends() > before
        session.set_lid(False)
        plug(True)
        wait_for(gsd_holds, 20, f"{what}: gsd-power to take the lid again when docked")
        return docked, undocked, called, released

    # Past its grace after the start, only the external monitor keeps the lock.
    time.sleep(max(0.0, taken + GSD_GRACE_SECONDS + 3 - time.monotonic()))
    if not gsd_holds():
        raise Failure(f"gsd-power let go of the lid {GSD_GRACE_SECONDS + 3} s after its start "
                      f"with the external monitor on: {session.lid_holders()}")
    ok(f"gsd-power holds the lid lock ({GSD_WHY!r}) past its {GSD_GRACE_SECONDS} s grace while "
       "the external monitor is on")

    docked, undocked, called, released = close_lid_and_undock("mode off")
    if called or docked != "held" or undocked != "suspend":
        raise Failure(f"with the mode off: Suspend called {called}, logind docked {docked}, "
                      f"undocked {undocked}")
    ok(f"with the mode off: no Suspend on lid close while docked; unplugged, gsd-power lets go "
       f"after {released:.1f} s and logind's own setting (suspend) decides")

    if not gsd_holds():
        raise Failure("gsd-power does not hold the lid before the mode switches on")
    if not session.probe_run("on"):
        raise Failure("the mode did not switch on with gsd-power holding the lid")
    settings = {key: logind_setting(key)
                for key in ("HandleLidSwitch", "HandleLidSwitchExternalPower")}
    if set(settings.values()) != {"ignore"}:
        raise Failure(f"the mode is on but logind's drop-in is not in force: {settings}")
    docked, undocked, called, released = close_lid_and_undock("mode on")
    if called or docked != "held" or undocked != "ignore":
        raise Failure(f"with the mode on: Suspend called {called}, logind docked {docked}, "
                      f"undocked {undocked}")
    ok("with the mode on (gsd-power holding the lid): the mode reports success, logind's drop-in "
       "is in force, and neither docked nor unplugged does a shut lid suspend")

    if not session.probe_run("off"):
        raise Failure("the mode did not switch off with gsd-power holding the lid")
    docked, undocked, called, _ = close_lid_and_undock("after Off")
    if called or undocked != "suspend":
        raise Failure(f"after Off: Suspend called {called}, logind undocked {undocked}")
    ok("after Off logind's setting is back: a shut lid suspends once the monitor goes")
    session.stop(daemon)


SCENARIOS = (("powerdevil", powerdevil_scenario, POWERDEVIL), ("mate", mate_scenario, MATE),
             ("cinnamon", cinnamon_scenario, CSD), ("gnome", gnome_scenario, GSD))


def in_logind_namespace():
    """Power managers tell that logind runs from /run/systemd/seats; where the machine has none,
    run again in a private mount namespace that has one (root only)."""
    if os.path.isdir("/run/systemd/seats"):
        return True
    if os.environ.get("WAKECUP_LID_E2E_NAMESPACE") or os.getuid() != 0:
        return False
    os.environ["WAKECUP_LID_E2E_NAMESPACE"] = "1"
    script = ("mkdir -p /run/systemd && mount -t tmpfs tmpfs /run/systemd && "
              "mkdir /run/systemd/seats && exec \"$0\" \"$@\"")
    os.execvp("unshare", ["unshare", "-m", "--propagation", "private", "/bin/sh", "-c", script,
                          "/usr/bin/python3", *sys.argv])
    return False


def main():
    def make_session(probe, workdir):
        return LidSession(probe, workdir)

    chosen = [arg for arg in os.environ.get("WAKECUP_LID_E2E", "").split(",") if arg]
    scenarios = [entry for entry in SCENARIOS if not chosen or entry[0] in chosen]

    def run(session):
        session.start_display()
        session.start_bus()
        session.start_system()
        for _, scenario, _ in scenarios:
            scenario(session)

    if not in_logind_namespace():
        print("skipped: no /run/systemd/seats, and no root for a mount namespace with one")
        return 77
    tools = TOOLS + [daemon for _, _, daemon in scenarios]
    return tray_e2e.run_e2e(__doc__, tools, "wakecup-lid-e2e-", make_session, run)


if __name__ == "__main__":
    sys.exit(main())
