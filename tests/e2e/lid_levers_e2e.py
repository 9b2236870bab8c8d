#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The closed-lid mode against real desktop power managers.

Each power manager runs for real under Xvfb on a private session bus, with a python-dbusmock
logind (whose locks carry the caller's real uid and pid) and UPower on a private system bus.
Closing the lid is the UPower mock's LidIsClosed; a suspend is the power manager calling logind's
Suspend. For each: with the mode off, closing the lid suspends (so the checks can fail); with the
mode on it does not; after Off the person's settings are back byte for byte and closing the lid
suspends again; after a SIGKILL with the mode on the next start gives them back; a setting the
person changed meanwhile is kept. The mode is driven by wakecup_lid_lever_probe, which runs the
app's lid service with every lever, and a stand-in for the helper that sets the logind mock.

    lid_levers_e2e.py PATH/TO/wakecup_lid_lever_probe

Exit status 0 when every check passed, 1 on the first failure, 77 when a tool is missing.
"""

import os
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
TOOLS = ["Xvfb", "dbus-daemon", POWERDEVIL, MATE, CSD]
LID_SECONDS = 3.0  # longer than any power manager takes to act on the lid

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


def powerdevil_scenario(session):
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


def gsettings_scenario(session, what, schema, keys, argv, program, extra=()):
    """A power manager that reads the lid from two GSettings keys (on AC, on battery)."""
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
    session.stop(daemon)


def mate_scenario(session):
    # No screen locker runs here, and locking first would wait for one.
    gsettings_scenario(session, "mate-power-manager", "org.mate.power-manager",
                       ("button-lid-ac", "button-lid-battery"), [MATE], "mate-power-manager",
                       extra=(("lock-suspend", "false"),))


def cinnamon_scenario(session):
    # Xvfb's one screen counts as an external monitor for csd-power.
    gsettings_scenario(session, "csd-power", "org.cinnamon.settings-daemon.plugins.power",
                       ("lid-close-ac-action", "lid-close-battery-action"), [CSD], "csd-power",
                       extra=(("lid-close-suspend-with-external-monitor", "true"),))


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

    def run(session):
        session.start_display()
        session.start_bus()
        session.start_system()
        scenarios = [arg for arg in os.environ.get("WAKECUP_LID_E2E", "").split(",") if arg]
        for name, scenario in (("powerdevil", powerdevil_scenario), ("mate", mate_scenario),
                               ("cinnamon", cinnamon_scenario)):
            if not scenarios or name in scenarios:
                scenario(session)

    if not in_logind_namespace():
        print("skipped: no /run/systemd/seats, and no root for a mount namespace with one")
        return 77
    return tray_e2e.run_e2e(__doc__, TOOLS, "wakecup-lid-e2e-", make_session, run)


if __name__ == "__main__":
    sys.exit(main())
