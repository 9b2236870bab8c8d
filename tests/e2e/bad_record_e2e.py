#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""wakecup started with something other than a record where its lid levers keep their records.

The real program runs under Xvfb with a private session bus, a tray host (trayer) and a mock idle
inhibitor. At every name where a lid lever keeps its record ($XDG_STATE_HOME/wakecup/) there is
a FIFO, a link to /dev/zero or a 64 GiB sparse file. For each, the program is started twice and
ended once with "Quit wakecup" from its menu and once with SIGTERM: it must take commands, end
with status 0 within bounded waits, keep its peak memory (VmHWM) small, and leave what it found
where it found it. First, a record of its own at one of those names is given back at start,
which shows that the names are the ones it reads.

    bad_record_e2e.py PATH/TO/wakecup

Exit status 0 when every check passed, 1 on the first failure, 77 when a tool is missing.
"""

import os
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tray_e2e  # noqa: E402
from tray_e2e import Failure, ok, wait_for  # noqa: E402

RECORDS = ("xfce4-power-manager-lid", "powerdevil-lid", "powerdevil6-lid",
           "mate-power-manager-lid", "csd-power-lid")
# Over the peak of a start with no records at all. Generous: reading /dev/zero unbounded went past
# 1 GB, and the same build with no records sets the base (a few tens of MB, several times that
# under a sanitizer).
PEAK_MARGIN_KB = 64 * 1024
START_SECONDS = 20
END_SECONDS = 15
SPARSE_BYTES = 64 << 30


def make_fifo(path):
    os.mkfifo(path, 0o600)


def make_zero_link(path):
    os.symlink("/dev/zero", path)


def make_sparse(path):
    with open(path, "wb") as file:
        file.truncate(SPARSE_BYTES)


def still_fifo(path):
    return os.path.lexists(path) and stat.S_ISFIFO(os.lstat(path).st_mode)


def still_zero_link(path):
    return os.path.islink(path) and os.readlink(path) == "/dev/zero"


def still_sparse(path):
    info = os.lstat(path) if os.path.lexists(path) else None
    return info is not None and stat.S_ISREG(info.st_mode) and info.st_size == SPARSE_BYTES


CASES = (
    ("a FIFO", make_fifo, still_fifo),
    ("a link to /dev/zero", make_zero_link, still_zero_link),
    ("a 64 GiB sparse file", make_sparse, still_sparse),
)


class RecordSession(tray_e2e.Session):
    def __init__(self, wakecup, workdir):
        super().__init__(wakecup, workdir)
        self.env["XDG_STATE_HOME"] = os.path.join(self.env["HOME"], ".local", "state")
        self.records = os.path.join(self.env["XDG_STATE_HOME"], "wakecup")

    def screenshot_all(self, name):
        pass

    def place(self, make):
        if os.path.isdir(self.records):
            for name in os.listdir(self.records):
                os.unlink(os.path.join(self.records, name))
        os.makedirs(self.records, mode=0o700, exist_ok=True)
        for name in RECORDS:
            make(os.path.join(self.records, name))

    def start(self):
        wakecup = self.spawn([self.wakecup], "wakecup.out")
        wait_for(lambda: self.taking_commands(wakecup), START_SECONDS, "wakecup to take commands")
        return wakecup

    def taking_commands(self, wakecup):
        if wakecup.poll() is not None:
            raise Failure(f"wakecup exited with {wakecup.returncode} at start")
        return self.run([self.wakecup, "status"], timeout=START_SECONDS).returncode == 0

    def gsettings(self, *arguments):
        result = self.run(["gsettings", *arguments], timeout=20)
        if result.returncode != 0:
            raise Failure(f"gsettings {arguments}: {result.stderr.strip()}")
        return result.stdout.strip()


def peak_kb(pid):
    """VmHWM of a running process in kB, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/status", encoding="utf-8") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        return None
    return None


def end_and_watch(wakecup, end, what):
    """Ends the program with `end`, watching its peak memory until it is gone. Returns
    (status, highest VmHWM seen in kB)."""
    highest = peak_kb(wakecup.pid) or 0
    end()
    deadline = time.monotonic() + END_SECONDS
    while wakecup.poll() is None:
        highest = max(highest, peak_kb(wakecup.pid) or 0)
        if time.monotonic() > deadline:
            raise Failure(f"{what}: wakecup did not end within {END_SECONDS} s")
        time.sleep(0.02)
    return wakecup.returncode, highest


def quit_from_menu(session):
    icon = wait_for(session.icon, 15, "the icon in the tray")
    session.press(icon, 3, tray_e2e.CLICK_SECONDS)
    wait_for(session.menu_is_open, 5, "the menu after a right click")
    session.key("ctrl+q")


def own_record_scenario(session):
    """A record this program wrote (MATE's lid key on AC) is given back at start."""
    schemas = session.run(["gsettings", "list-schemas"]).stdout.split()
    if "org.mate.power-manager" not in schemas:
        print("skipped: a record of its own given back at start (no MATE power manager schema)")
        return
    session.gsettings("set", "org.mate.power-manager", "button-lid-ac", "'nothing'")
    os.makedirs(session.records, mode=0o700, exist_ok=True)
    record = os.path.join(session.records, "mate-power-manager-lid")
    with open(record, "w", encoding="utf-8") as file:
        file.write("button-lid-ac\t='suspend'\t='nothing'\n")
    wakecup = session.start()
    wait_for(lambda: not os.path.exists(record), 10, "the record to be given back")
    value = session.gsettings("get", "org.mate.power-manager", "button-lid-ac")
    if value != "'suspend'":
        raise Failure(f"the record was removed but the lid key reads {value}")
    status, _ = end_and_watch(wakecup, wakecup.terminate, "own record")
    if status != 0:
        raise Failure(f"wakecup exited with {status} after SIGTERM")
    session.gsettings("reset", "org.mate.power-manager", "button-lid-ac")
    ok("a record of its own at the same place is given back at start")


def scenario(session):
    session.start_tray_session()
    own_record_scenario(session)

    session.place(lambda path: None)
    wakecup = session.start()
    status, baseline = end_and_watch(wakecup, wakecup.terminate, "no records")
    if status != 0:
        raise Failure(f"with no records wakecup exited with {status} after SIGTERM")
    limit = baseline + PEAK_MARGIN_KB
    ok(f"with no records: peak memory {baseline // 1024} MB")

    ends = (("Quit wakecup", lambda wakecup: quit_from_menu(session)),
            ("SIGTERM", lambda wakecup: wakecup.terminate()))
    for what, make, unchanged in CASES:
        for how, end in ends:
            session.place(make)
            wakecup = session.start()
            status, peak = end_and_watch(wakecup, lambda: end(wakecup), f"{what}, {how}")
            if status != 0:
                raise Failure(f"{what}: wakecup exited with {status} after {how}")
            if peak > limit:
                raise Failure(f"{what}: peak memory {peak} kB, over {limit} kB")
            left = [name for name in RECORDS
                    if not unchanged(os.path.join(session.records, name))]
            if left:
                raise Failure(f"{what}: not left as found: {left}")
            ok(f"{what} at every lid record: starts, ends on {how} with status 0, peak memory "
               f"{peak // 1024} MB, left as found")


def main():
    return tray_e2e.run_e2e(__doc__, tray_e2e.TOOLS + ["gsettings"],
                            "wakecup-bad-record-e2e-", RecordSession, scenario,
                            (Failure, subprocess.TimeoutExpired, OSError))


if __name__ == "__main__":
    sys.exit(main())
