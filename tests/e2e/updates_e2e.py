#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Updates end to end: the real packagekitd, a real signed APT repository on a file: source.

    updates_e2e.py SOURCE_DIR WORK_DIR DEV_WAKECUP

Copies the source tree to WORK_DIR, makes a signing key, publishes the current version V with
scripts/release.sh (the build for this machine's Debian release, in that release's suite) and
installs it from that repository with apt. Then it publishes V+1, starts
packagekitd on a private system bus (with a mock polkitd that allows everything), runs the
installed wakecup under Xvfb and has its "Check for Updates..." find, offer and install V+1,
watching PackageKit's progress. It then publishes V+2 signed with a foreign key and checks that
the check fails clearly and installs nothing, and that the item is disabled with no PackageKit
and for a program not installed from a package (DEV_WAKECUP, the build tree's).

Root only: it installs and purges the wakecup package and adds a source entry while it runs;
everything is removed at the end. Exit status 0 passed, 1 failed, 77 skipped (not root, tools
missing, or wakecup already installed here).
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time

TOOLS = ["Xvfb", "xdotool", "dbus-daemon", "dbus-send", "gpg", "gpgv", "reprepro", "apt-get",
         "dpkg-query", "dpkg-deb", "/usr/libexec/packagekitd", "cmake", "cpack", "git", "unshare",
         "ip"]
LOGGING = "wakecup.linux.updates.debug=true"


def os_release():
    fields = {}
    with open("/etc/os-release", encoding="utf-8") as f:
        for line in f:
            name, _, value = line.strip().partition("=")
            fields[name] = value.strip('"')
    return fields


# The suite of this machine's release, where release.sh puts the package built here.
SUITE = os_release().get("VERSION_CODENAME", "")
# packagekitd will not refresh while it sees no default route ("whilst offline"), as in a root with
# no network. It runs in a network namespace of its own whose default route goes into a veth pair
# that leads nowhere (192.0.2.0/24 is never routed): online to it, and nothing leaves the machine.
NOWHERE_ROUTE = ("ip link set lo up && ip link add wakecup0 type veth peer name wakecup1 && "
                 "ip link set wakecup1 up && ip link set wakecup0 up && "
                 "ip address add 192.0.2.2/24 dev wakecup0 && "
                 "ip route add default via 192.0.2.1 dev wakecup0 && exec \"$@\"")


class Failure(Exception):
    pass


def ok(message):
    print(f"ok - {message}", flush=True)


def skip(message):
    print(f"updates_e2e: SKIP: {message}", flush=True)
    sys.exit(77)


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.1)


def run(argv, env=None, timeout=600, check=True, cwd=None):
    result = subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=timeout)
    if check and result.returncode != 0:
        raise Failure(f"{' '.join(argv)} failed ({result.returncode}):\n{result.stdout[-3000:]}"
                      f"\n{result.stderr[-3000:]}")
    return result


def installed_version():
    result = run(["dpkg-query", "-W", "-f=${Status} ${Version}", "wakecup"], check=False)
    parts = result.stdout.split()
    return parts[-1] if result.returncode == 0 and "installed" in parts else None


SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
"""


class Release:
    """A copy of the source tree, its signing key and the repository release.sh keeps."""

    def __init__(self, source, work):
        self.work = work
        self.tree = os.path.join(work, "src")
        self.repo = os.path.join(work, "apt")
        self.gnupg = os.path.join(work, "gnupg")
        self.foreign = os.path.join(work, "gnupg-foreign")
        if os.path.exists(self.tree):
            shutil.rmtree(self.tree)
        for path in (self.repo, self.repo + ".db"):
            shutil.rmtree(path, ignore_errors=True)
        files = run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                     "--exclude-standard"]).stdout.split("\0")
        for name in filter(None, files):
            origin = os.path.join(source, name)
            if not os.path.isfile(origin):
                continue  # deleted in the work tree
            target = os.path.join(self.tree, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(origin, target)
        cmake = open(os.path.join(self.tree, "CMakeLists.txt"), encoding="utf-8").read()
        self.version = re.search(r"project\(wakecup VERSION (\d+)\.(\d+)\.(\d+)", cmake).groups()

    def next_version(self, step):
        major, minor, patch = self.version
        return f"{major}.{minor}.{int(patch) + step}"

    @property
    def current(self):
        return ".".join(self.version)

    def make_keys(self):
        for home, name in ((self.gnupg, "wakecup test archive"),
                           (self.foreign, "someone else's archive")):
            shutil.rmtree(home, ignore_errors=True)
            os.makedirs(home, mode=0o700)
            run(["gpg", "--homedir", home, "--batch", "--passphrase", "", "--quick-gen-key",
                 f"{name} <archive@example.invalid>", "ed25519", "sign", "never"])

    def publish(self, version, note=None, gnupg=None):
        if note:
            path = os.path.join(self.tree, "CHANGELOG.md")
            text = open(path, encoding="utf-8").read()
            text = text.replace("## [Unreleased]\n", f"## [Unreleased]\n\n### Fixed\n\n- {note}\n", 1)
            open(path, "w", encoding="utf-8").write(text)
        env = dict(os.environ, GNUPGHOME=gnupg or self.gnupg, WAKECUP_SKIP_DEPS="1")
        if shutil.which("ccache"):
            env.setdefault("CMAKE_CXX_COMPILER_LAUNCHER", "ccache")
        run([os.path.join(self.tree, "scripts", "release.sh"), "--repo", self.repo, "--url",
             "file:" + self.repo, version], env=env, timeout=3600)
        deb = run([os.path.join(self.tree, "scripts", "package.sh"), "--path"]).stdout.strip()
        package = run(["dpkg-deb", "-f", os.path.join(self.tree, deb), "Version"]).stdout.strip()
        # The Debian revision names the release: 1~deb12 on Debian 12, 1~deb13 on 13.
        wanted = f"{version}-1~deb{os_release().get('VERSION_ID')}"
        if package != wanted:
            raise Failure(f"release.sh {version} made {deb}, version {package}, not {wanted}")
        return package

    def sign_with_foreign_key(self):
        dists = os.path.join(self.repo, "dists", SUITE)
        release = os.path.join(dists, "Release")
        for output, how in ((os.path.join(dists, "InRelease"), ["--clearsign"]),
                            (release + ".gpg", ["--armor", "--detach-sign"])):
            run(["gpg", "--homedir", self.foreign, "--batch", "--yes", *how, "--output", output,
                 release])


class System:
    """A private system bus with a mock polkitd and, when started, the real packagekitd."""

    def __init__(self, work):
        self.work = work
        self.processes = []
        self.packagekit = None
        directory = os.path.join(work, "system-bus")
        os.makedirs(directory, exist_ok=True)
        config = os.path.join(work, "system-bus.conf")
        with open(config, "w", encoding="utf-8") as f:
            f.write(SYSTEM_BUS_CONFIG.format(dir=directory))
        result = run(["dbus-daemon", "--config-file", config, "--fork", "--print-address=1",
                      "--print-pid=1"])
        address, pid = result.stdout.split()[:2]
        self.bus_pid = int(pid)
        self.address = address
        self.env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)
        self.spawn(["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "polkitd"],
                   "polkitd.log")
        wait_for(lambda: self.has_owner("org.freedesktop.PolicyKit1"), 20, "the mock polkitd")
        run(["dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.PolicyKit1",
             "/org/freedesktop/PolicyKit1/Authority", "org.freedesktop.DBus.Mock.AllowUnknown",
             "boolean:true"], env=self.env)

    def spawn(self, argv, log, env=None):
        process = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL,
                                   stdout=open(os.path.join(self.work, log), "ab"),
                                   stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def has_owner(self, name):
        result = run(["dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                      "org.freedesktop.DBus.NameHasOwner", "string:" + name], env=self.env,
                     check=False)
        return "boolean true" in result.stdout

    def start_packagekit(self):
        # apt in packagekitd reads only the source entry the package installed, into lists of its
        # own: the refresh reaches no other archive and leaves the machine's lists alone.
        sources = os.path.join(self.work, "packagekit-sources")
        lists = os.path.join(self.work, "packagekit-lists")
        os.makedirs(os.path.join(lists, "partial"), exist_ok=True)
        os.makedirs(sources, exist_ok=True)
        entry = os.path.join(sources, "wakecup.sources")
        if not os.path.lexists(entry):
            os.symlink("/etc/apt/sources.list.d/wakecup.sources", entry)
        config = os.path.join(self.work, "packagekit-apt.conf")
        with open(config, "w", encoding="utf-8") as f:
            f.write(f'Dir::Etc::SourceList "/dev/null";\nDir::Etc::SourceParts "{sources}";\n'
                    f'Dir::State::Lists "{lists}";\n')
        # --keep-environment: it would drop DBUS_SYSTEM_BUS_ADDRESS and join the real bus.
        self.packagekit = self.spawn(["unshare", "--net", "/bin/sh", "-c", NOWHERE_ROUTE, "sh",
                                      "/usr/libexec/packagekitd", "--disable-timer",
                                      "--keep-environment"], "packagekitd.log",
                                     dict(self.env, APT_CONFIG=config))
        wait_for(lambda: self.has_owner("org.freedesktop.PackageKit"), 60, "packagekitd")

    def stop_packagekit(self):
        if self.packagekit and self.packagekit.poll() is None:
            self.packagekit.terminate()
            self.packagekit.wait(timeout=30)
        wait_for(lambda: not self.has_owner("org.freedesktop.PackageKit"), 30,
                 "packagekitd to leave the bus")

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    process.kill()
        os.kill(self.bus_pid, signal.SIGTERM)


class Desktop:
    """Xvfb, a private session bus and a mock StatusNotifierWatcher that hosts the tray item."""

    WATCHER = "org.kde.StatusNotifierWatcher"

    def __init__(self, work, system):
        self.work = work
        self.processes = []
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "runtime")
        for path in (home, runtime):
            os.makedirs(path, mode=0o700, exist_ok=True)
        self.env = {
            "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_RUNTIME_DIR": runtime,
            "DBUS_SYSTEM_BUS_ADDRESS": system.address,
            "LANG": "C.UTF-8",
            "QT_LOGGING_RULES": LOGGING,
        }
        read_end, write_end = os.pipe()
        display = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                    "1024x768x24", "-nolisten", "tcp"],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        self.processes.append(display)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        result = run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                     env=self.env)
        address, pid = result.stdout.split()[:2]
        self.bus_pid = int(pid)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.watcher_log = os.path.join(work, "watcher.log")
        self.spawn(["/usr/bin/python3", "-m", "dbusmock", "--session", "-l", self.watcher_log,
                    self.WATCHER, "/StatusNotifierWatcher", self.WATCHER], "watcher.out")
        wait_for(lambda: "boolean true" in self.session_call(
            "org.freedesktop.DBus", "/", "org.freedesktop.DBus.NameHasOwner",
            "string:" + self.WATCHER), 20, "the mock StatusNotifierWatcher")
        self.session_call(self.WATCHER, "/StatusNotifierWatcher",
                          "org.freedesktop.DBus.Mock.AddProperty", "string:" + self.WATCHER,
                          "string:IsStatusNotifierHostRegistered", "variant:boolean:true")
        self.session_call(self.WATCHER, "/StatusNotifierWatcher",
                          "org.freedesktop.DBus.Mock.AddMethod", "string:" + self.WATCHER,
                          "string:RegisterStatusNotifierItem", "string:s", "string:", "string:")

    def spawn(self, argv, log, env=None):
        process = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL,
                                   stdout=open(os.path.join(self.work, log), "ab"),
                                   stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def session_call(self, name, path, method, *arguments):
        return run(["dbus-send", "--session", "--print-reply", "--dest=" + name, path, method,
                    *arguments], env=self.env).stdout

    def registered_items(self):
        try:
            with open(self.watcher_log, encoding="utf-8") as lines:
                return [line.split()[-1].strip('"') for line in lines
                        if "RegisterStatusNotifierItem" in line]
        except FileNotFoundError:
            return []

    def key(self, name):
        run(["xdotool", "key", name], env=self.env)

    def window(self, title):
        result = run(["xdotool", "search", "--onlyvisible", "--name", title], env=self.env,
                     check=False)
        return result.stdout.split()[-1] if result.stdout.split() else None

    def answer(self, title, key):
        """Focuses the dialog called `title` and presses `key` in it."""
        window = wait_for(lambda: self.window(title), 60, f"the \"{title}\" dialog")
        run(["xdotool", "windowfocus", "--sync", window], env=self.env, check=False)
        time.sleep(0.5)
        self.key(key)

    def pid_of(self, name):
        reply = self.session_call("org.freedesktop.DBus", "/",
                                  "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                  "string:" + name)
        return int(reply.split()[-1])

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    process.kill()
        os.kill(self.bus_pid, signal.SIGTERM)


class Program:
    """One running wakecup and what it logs about updates."""

    def __init__(self, desktop, argv, name):
        self.desktop = desktop
        self.log = os.path.join(desktop.work, name + ".log")
        self.offset = os.path.getsize(self.log) if os.path.exists(self.log) else 0
        self.start_items = len(desktop.registered_items())
        self.process = desktop.spawn(argv, name + ".log")

    def lines(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            f.seek(self.offset)
            return f.read().splitlines()

    def wait_line(self, pattern, timeout, what):
        regex = re.compile(pattern)

        def found():
            for line in self.lines():
                if regex.search(line):
                    return line
            return None

        return wait_for(found, timeout, what)

    def item(self):
        items = wait_for(lambda: self.desktop.registered_items()[self.start_items:], 30,
                         "the tray item to register")
        return items[-1]

    def check_for_updates(self):
        """Opens the menu through the tray host and picks "Check for Updates..."."""
        self.desktop.session_call(self.item(), "/StatusNotifierItem",
                                  "org.kde.StatusNotifierItem.ContextMenu", "int32:600",
                                  "int32:10")
        time.sleep(1.0)
        # From the bottom: "Quit wakecup", then "Check for Updates...".
        self.desktop.key("Up")
        self.desktop.key("Up")
        self.desktop.key("Return")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)


def memory(pid):
    """VmRSS and VmHWM of a process, in kB."""
    values = {}
    with open(f"/proc/{pid}/status", encoding="utf-8") as status:
        for line in status:
            name, _, rest = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                values[name] = int(rest.split()[0])
    return values


def ended(pid):
    """The process is gone, or a zombie: its parent ended first, and in a pid namespace whose
    first process reaps nobody (a root entered with unshare) nobody collects it."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
            return stat.read().rpartition(")")[2].split()[0] == "Z"
    except FileNotFoundError:
        return True


def remove_lists(repo):
    """apt's copies of the test repository's index files."""
    prefix = "_" + repo.strip("/").replace("/", "_") + "_"
    lists = "/var/lib/apt/lists"
    for name in os.listdir(lists):
        if name.startswith(prefix):
            os.remove(os.path.join(lists, name))


def install_from_repository(release, version):
    """apt installs `version` from the test repository alone (its own source list and lists)."""
    sources = os.path.join(release.work, "sources.d")
    lists = os.path.join(release.work, "lists")
    os.makedirs(os.path.join(lists, "partial"), exist_ok=True)
    os.makedirs(sources, exist_ok=True)
    with open(os.path.join(sources, "wakecup.sources"), "w", encoding="utf-8") as f:
        f.write(f"Types: deb\nURIs: file:{release.repo}\nSuites: {SUITE}\nComponents: main\n"
                f"Signed-By: {release.repo}/wakecup-archive-keyring.asc\n")
    options = ["-o", "Dir::Etc::SourceList=/dev/null", "-o", "Dir::Etc::SourceParts=" + sources,
               "-o", "Dir::State::Lists=" + lists, "-o", "DPkg::Lock::Timeout=600"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    run(["apt-get", *options, "update"], env=env)
    run(["apt-get", *options, "install", "-y", "--no-install-recommends", f"wakecup={version}"],
        env=env)


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    source, work, dev_wakecup = (os.path.abspath(a) for a in sys.argv[1:])
    if os.geteuid() != 0:
        skip("must run as root (it installs and purges the wakecup package)")
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        skip("missing " + ", ".join(missing) + " (scripts/install-deps.sh)")
    if installed_version():
        skip("wakecup is installed on this machine; the test will not replace it")
    if not SUITE:
        skip("/etc/os-release names no VERSION_CODENAME, the release a package is built for")
    os.makedirs(work, exist_ok=True)

    release = Release(source, work)
    system = desktop = None
    started = time.monotonic()
    try:
        release.make_keys()
        old = release.publish(release.current)
        ok(f"release.sh published {old} into a signed repository, suite {SUITE} "
           f"({time.monotonic() - started:.0f} s)")
        install_from_repository(release, old)
        if installed_version() != old:
            raise Failure(f"dpkg says {installed_version()}, expected {old}")
        if not os.path.exists("/etc/apt/sources.list.d/wakecup.sources"):
            raise Failure("the package installed no source entry")
        with open("/etc/apt/sources.list.d/wakecup.sources", encoding="utf-8") as f:
            entry = f.read()
        if f"\nSuites: {SUITE}\n" not in entry:
            raise Failure(f"the installed source entry does not name {SUITE}:\n{entry}")
        ok(f"{old} installed from the repository; its source entry ({SUITE}) and key are in place")

        new = release.publish(release.next_version(1), note="The test fix.")
        ok(f"release.sh published {new}")

        system = System(work)
        desktop = Desktop(work, system)

        # Installed from a package but no PackageKit: the item is disabled.
        program = Program(desktop, ["/usr/bin/wakecup"], "no-packagekit")
        program.wait_line(r"updates unavailable: no PackageKit", 30, "the no-PackageKit notice")
        program.stop()
        ok("without PackageKit the update item is disabled")

        system.start_packagekit()
        # Not installed from a package: disabled too, with PackageKit present.
        program = Program(desktop, [dev_wakecup], "not-packaged")
        program.wait_line(r"was not installed by a package", 30, "the not-packaged notice")
        program.stop()
        ok("a program not installed from a package has the item disabled")

        program = Program(desktop, ["/usr/bin/wakecup"], "wakecup")
        program.wait_line(r"updates available through PackageKit for package wakecup", 30,
                          "the update service to become usable")
        rss_before = memory(program.process.pid)["VmRSS"]
        checked = time.monotonic()
        program.check_for_updates()
        # A check that fails or finds nothing says so at once, in PackageKit's words.
        found = program.wait_line(r"update found: |failed: |up to date: ", 300,
                                  f"the check to find {new}")
        if not re.search(r"update found: wakecup;" + re.escape(new) + ";", found):
            lines = program.lines()
            raise Failure(f"the check did not find {new}: "
                          + "\n".join(lines[lines.index(found):] if found in lines else [found]))
        seconds = time.monotonic() - checked
        ours, daemon = memory(program.process.pid), memory(system.packagekit.pid)
        ok(f"the check finds {new}: {found.split('update found: ')[-1]}")
        print(f"measured: refresh to result {seconds:.1f} s; wakecup RSS {rss_before} -> "
              f"{ours['VmRSS']} kB (peak {ours['VmHWM']} kB); packagekitd peak RSS "
              f"{daemon['VmHWM']} kB", flush=True)
        program.wait_line(r"offered: wakecup;", 120, "the update to be offered")
        desktop.answer("Software Update", "Return")  # "Install Update" is the default
        program.wait_line(r"installed: wakecup;" + re.escape(new), 300, "the install to finish")
        progress = [int(m) for m in re.findall(r"install progress: (\d+)",
                                               "\n".join(program.lines()))]
        seen = [p for p in progress if p <= 100]
        if not seen:
            raise Failure(f"no progress values seen during the install: {progress}")
        ok(f"installed with progress values {seen}")
        if installed_version() != new:
            raise Failure(f"dpkg says {installed_version()} after the install, expected {new}")
        ok(f"dpkg -s wakecup shows {new}")

        # "Restart" ends this process; the installed program starts in its place and shows its
        # tray item again.
        items = len(desktop.registered_items())
        desktop.answer("Software Update", "Return")
        status = program.process.wait(timeout=60)
        if status != 0:
            raise Failure(f"the old wakecup ended with status {status} on restart")
        item = wait_for(lambda: desktop.registered_items()[items:], 30,
                        "the restarted wakecup's tray item")[-1]
        restarted = desktop.pid_of(item)
        exe = os.readlink(f"/proc/{restarted}/exe")
        if exe != "/usr/bin/wakecup":
            raise Failure(f"the restarted program is {exe}")
        ok(f"restart: the old process ended and {exe} runs again (pid {restarted})")
        os.kill(restarted, signal.SIGTERM)
        wait_for(lambda: ended(restarted), 30, "the restarted wakecup to end")

        # A repository signed with a key the source entry does not name.
        release.publish(release.next_version(2), note="A release signed by someone else.")
        release.sign_with_foreign_key()
        program = Program(desktop, ["/usr/bin/wakecup"], "foreign")
        program.wait_line(r"updates available through PackageKit", 30, "the update service")
        program.check_for_updates()
        failed = program.wait_line(r"failed: |update found: |up to date: ", 300,
                                   "the check against the foreign-signed repository")
        if "failed: " not in failed:
            raise Failure(f"a foreign-signed repository did not fail the check: {failed}")
        # PackageKit's message spans several lines: apt's warnings may come before the reason.
        lines = program.lines()
        message = "\n".join(lines[lines.index(failed):]) if failed in lines else failed
        if not re.search(r"NO_PUBKEY|not signed|signature", message):
            raise Failure(f"the failure does not say what is wrong: {message[:400]}")
        # The line is logged as the dialog is made; the window maps a moment later.
        wait_for(lambda: desktop.window("Software Update"), 30, "a dialog reporting the failure")
        if installed_version() != new:
            raise Failure(f"dpkg says {installed_version()} after the failed check")
        ok(f"a foreign-signed repository fails the check clearly, nothing installed: "
           f"{failed.split('failed: ')[-1][:200]}")
        program.stop()
        return 0
    except Failure as failure:
        print(f"updates_e2e: FAIL: {failure}", file=sys.stderr, flush=True)
        print(f"updates_e2e: logs in {work}", file=sys.stderr)
        return 1
    finally:
        for part in (desktop, system):
            if part:
                part.close()
        if installed_version():
            run(["apt-get", "purge", "-y", "-o", "DPkg::Lock::Timeout=600", "wakecup"],
                env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"), check=False)
        remove_lists(release.repo)
        # gpg starts an agent per key home that outlives the run.
        for home in (release.gnupg, release.foreign):
            if os.path.isdir(home):
                run(["gpgconf", "--homedir", home, "--kill", "gpg-agent"], check=False)
        if os.path.exists("/etc/apt/sources.list.d/wakecup.sources"):
            print("updates_e2e: the source entry was left after purge", file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main())
