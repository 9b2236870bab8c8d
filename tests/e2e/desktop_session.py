# SPDX-License-Identifier: MIT
"""A private desktop session for the whole-desktop end-to-end runs: its own home, runtime
directory, session bus (with the document portal kept off), a system bus with logind played by
python3-dbusmock, and helpers to read the StatusNotifierItem and its com.canonical.dbusmenu menu
as a host does. Every wait is bounded; nothing reads standard input."""

import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PYTHON = "/usr/bin/python3"
WATCHER = "org.kde.StatusNotifierWatcher"
DBUSMENU = "com.canonical.dbusmenu"
# Services a private bus must not start: the document portal mounts a FUSE file system in the
# runtime directory that outlives the bus and breaks the clean-up.
KEPT_OFF = ("org.freedesktop.portal.", "org.freedesktop.impl.portal.")
# Qt's own diagnostics: "QObject::…", "qt.qpa.…: …", "QSocketNotifier: …" and the like.
QT_WARNING = re.compile(r"^(Q[A-Z]\w*(::|:)|qt\.[\w.]+: |This plugin does not support|"
                        r".*setNetWmState)")


class Failure(Exception):
    pass


def ok(text):
    print("ok - " + text, flush=True)


def wait_for(probe, seconds, what):
    deadline = time.monotonic() + seconds
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)


def wait_exit(process, seconds, what):
    try:
        return process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=10)
        raise Failure(what + " did not exit")


def qt_warnings(text):
    return [line for line in text.splitlines() if QT_WARNING.match(line)]


class DesktopSession:
    def __init__(self, prefix):
        self.workdir = tempfile.mkdtemp(prefix=prefix)
        self.processes = []
        home = os.path.join(self.workdir, "home")
        runtime = os.path.join(self.workdir, "run")
        share = os.path.join(self.workdir, "share")
        for path in (home, runtime, share):
            os.makedirs(path, mode=0o700)
        keep = {k: v for k, v in os.environ.items()
                if k in ("PATH", "LANG", "LC_ALL", "TERM", "USER", "LOGNAME")}
        self.env = dict(keep, HOME=home, XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_DATA_DIRS=share + ":/usr/local/share:/usr/share",
                        NO_AT_BRIDGE="1", GTK_A11Y="none")
        self.share = share
        self.runtime = runtime

    def path(self, name):
        return os.path.join(self.workdir, name)

    def spawn(self, argv, log_name, env=None):
        log = open(self.path(log_name), "wb")
        process = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        self.processes.append(process)
        return process

    def run(self, argv, timeout=15, env=None):
        return subprocess.run(argv, env=env or self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=timeout)

    def log(self, name):
        try:
            with open(self.path(name), encoding="utf-8", errors="replace") as text:
                return text.read()
        except FileNotFoundError:
            return ""

    # -- buses ------------------------------------------------------------------------------------

    def _bus(self, name):
        services = self.path(name + "-services")
        os.makedirs(services)
        if name == "session":
            for service in glob.glob("/usr/share/dbus-1/services/*.service"):
                if not os.path.basename(service).startswith(KEPT_OFF):
                    os.symlink(service, os.path.join(services, os.path.basename(service)))
        config = self.path(name + "-bus.conf")
        with open(config, "w", encoding="utf-8") as out:
            out.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={self.workdir}</listen>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
        result = self.run(["dbus-daemon", "--config-file=" + config, "--fork", "--print-address=1",
                           "--print-pid=1"])
        if result.returncode != 0:
            raise Failure("dbus-daemon: " + result.stderr)
        address, pid = result.stdout.split()[:2]
        setattr(self, name + "_bus_pid", int(pid))
        return address

    def start_buses(self):
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._bus("session")
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self._bus("system")
        # logind as the session and the shell expect it on the system bus.
        self.spawn([PYTHON, "-m", "dbusmock", "--system", "--template", "logind"], "logind.log")
        wait_for(lambda: self.has_owner("org.freedesktop.login1", system=True), 15,
                 "the logind mock")

    def has_owner(self, name, system=False):
        result = self.run(["dbus-send", "--system" if system else "--session", "--print-reply",
                           "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus.NameHasOwner", "string:" + name])
        return "boolean true" in result.stdout

    def call(self, dest, path, method, *arguments, timeout=15):
        result = self.run(["dbus-send", "--session", "--print-reply", "--reply-timeout=10000",
                           "--dest=" + dest, path, method, *arguments], timeout=timeout)
        if result.returncode != 0:
            raise Failure(f"{method} on {dest}: {result.stderr.strip()}")
        return result.stdout

    def start_xvfb(self):
        read_end, write_end = os.pipe()
        process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=(write_end,), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        self.processes.append(process)
        with os.fdopen(read_end) as number:
            display = number.readline().strip()
        if not display:
            raise Failure("Xvfb did not start")
        self.env["DISPLAY"] = ":" + display
        return self.env["DISPLAY"]

    def status(self, wakecup):
        return self.run([wakecup, "status"]).stdout

    # -- the item as a host reads it --------------------------------------------------------------

    def registered_items(self):
        try:
            reply = self.call(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                              "string:" + WATCHER, "string:RegisteredStatusNotifierItems")
        except Failure:
            return []
        return re.findall(r'string "([^"]*)"', reply)

    def menu_entries(self, service):
        """The (id, label, enabled) of each top-level entry, separators as label None; a
        separator with a label (a heading, where the host draws one) as that label, disabled."""
        reply = self.call(service, "/MenuBar", DBUSMENU + ".GetLayout", "int32:0", "int32:1",
                          "array:string:")
        entries = []
        # Each child: "struct {\n int32 ID\n array [ dict entries ] array [] }" inside variants.
        for block in re.split(r"variant\s+struct \{", reply)[1:]:
            found = re.search(r"int32 (\d+)", block)
            if not found:
                continue
            label = re.search(r'string "label"\s+variant\s+string "((?:[^"\\]|\\.)*)"', block)
            separator = re.search(r'string "type"\s+variant\s+string "separator"', block)
            disabled = re.search(r'string "enabled"\s+variant\s+boolean false', block)
            if separator:
                entries.append((int(found.group(1)), label.group(1) if label else None, False))
                continue
            entries.append((int(found.group(1)), label.group(1) if label else "", not disabled))
        return entries

    def choose(self, service, entry_id):
        self.call(service, "/MenuBar", DBUSMENU + ".Event", f"int32:{entry_id}", "string:clicked",
                  "variant:int32:0", "uint32:0")

    def item_tooltip(self, service):
        reply = self.call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                          "string:org.kde.StatusNotifierItem", "string:ToolTip")
        return " ".join(s for s in re.findall(r'string "([^"]*)"', reply) if s)

    # -- clean-up ---------------------------------------------------------------------------------

    def close(self, keep=False):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self.processes):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait(timeout=10)
        for name in ("session", "system"):
            pid = getattr(self, name + "_bus_pid", None)
            if pid:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        # Whatever got mounted under the runtime directory anyway goes before the directory does.
        with open("/proc/self/mounts", encoding="utf-8") as mounts:
            for line in mounts:
                point = line.split()[1]
                if point.startswith(self.runtime + "/"):
                    subprocess.run(["fusermount3", "-u", "-z", point], check=False,
                                   stdin=subprocess.DEVNULL, capture_output=True)
        if keep:
            print("# kept " + self.workdir, flush=True)
        else:
            shutil.rmtree(self.workdir, ignore_errors=True)


def run_desktop(doc, tools, prefix, scenario, logs, missing=()):
    """The main() of a desktop run: checks its tools, runs `scenario(session, wakecup)` in one
    DesktopSession and prints the tails of `logs` on a failure. 0 passed, 1 failed, 2 usage,
    77 skipped."""
    if len(sys.argv) != 2:
        print(doc)
        return 2
    missing = [tool for tool in tools if shutil.which(tool) is None] + list(missing)
    if subprocess.run([PYTHON, "-c", "import dbusmock"], capture_output=True).returncode != 0:
        missing.append("python3-dbusmock")
    if missing:
        print("# skipped: missing " + ", ".join(missing))
        return 77
    session = DesktopSession(prefix)
    failed = False
    try:
        scenario(session, os.path.abspath(sys.argv[1]))
    except (Failure, subprocess.TimeoutExpired) as problem:
        failed = True
        print(f"not ok - {problem}", flush=True)
        for name in logs:
            print(f"# --- {name} (tail)\n" + "\n".join(
                "# " + line for line in session.log(name).splitlines()[-25:]), flush=True)
    finally:
        session.close(keep=failed or bool(os.environ.get("WAKECUP_E2E_KEEP")))
    if not failed:
        print("all checks passed")
    return 1 if failed else 0
