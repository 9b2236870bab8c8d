#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""wakecup speaks the session's language, end to end.

Runs the real program under Xvfb with a private session bus, a mock StatusNotifierItem watcher and
a mock idle inhibitor, once per session language, and reads what it shows: the tooltip of its
StatusNotifierItem, the name of its idle lock, and what `wakecup on` and `--help` print. German
and French come from the embedded translations; C and en_US give the source texts byte for byte.

    language_e2e.py PATH/TO/wakecup

Exit status 0 when every check passed, 1 on the first failure, 77 when a tool is missing.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tray_e2e  # noqa: E402
from tray_e2e import Failure, ok, wait_for  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
TOOLS = ["Xvfb", "dbus-daemon", "dbus-send", "gdbus"]

# (environment, tooltip after `on 90m` as a pattern, lock name, first line of `on 90m`, --help)
LANGUAGES = [
    ({"LANG": "de_DE.UTF-8"}, r"Der Computer bleibt noch 1 Std\. (29|30) Min\. wach",
     "wakecup hält diesen Computer wach", r"Wach halten, noch 1h(29m59s|30m)",
     "Aufruf: wakecup [BEFEHL]"),
    ({"LANG": "de_DE.UTF-8", "LANGUAGE": "fr"}, r"L'ordinateur reste éveillé encore 1\xa0h (29|30)\xa0min",
     "wakecup garde cet ordinateur éveillé", r"Garder éveillé, encore 1h(29m59s|30m)",
     "Usage : wakecup [COMMANDE]"),
    ({"LANG": "C"}, r"Keeping the computer awake for 1h (29|30)m",
     "wakecup is keeping this computer awake", r"Keep Awake, 1h(29m59s|30m) left",
     "Usage: wakecup [COMMAND]"),
    ({"LANG": "en_US.UTF-8"}, r"Keeping the computer awake for 1h (29|30)m",
     "wakecup is keeping this computer awake", r"Keep Awake, 1h(29m59s|30m) left",
     "Usage: wakecup [COMMAND]"),
]


def tooltip(session, item):
    result = session.run(["gdbus", "call", "--session", "--dest", item, "--object-path",
                          "/StatusNotifierItem", "--method", "org.freedesktop.DBus.Properties.Get",
                          "org.kde.StatusNotifierItem", "ToolTip"],
                         env=dict(session.env, LANG="C.UTF-8", LANGUAGE="", LC_ALL=""))
    # gdbus prints some characters as escapes ("\\u00a0"); read them back.
    return re.sub(r"\\u([0-9a-fA-F]{4})", lambda m: chr(int(m.group(1), 16)), result.stdout)


def one_language(session, log, environment, tip, lock, status, usage):
    for name in ("LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"):
        session.env.pop(name, None)
    session.env.update(environment)
    where = " ".join(f"{k}={v}" for k, v in environment.items())
    before = len(tray_e2e.registered_items(log))
    start = len(session.inhibitor_calls())
    wakecup = session.start_wakecup()
    item = wait_for(lambda: tray_e2e.registered_items(log)[before:], 15,
                    "the item to register with the watcher")[-1]
    wait_for(lambda: session.run([session.wakecup, "status"]).returncode == 0, 15,
             "wakecup to take commands")

    result = session.run([session.wakecup, "on", "90m"])
    lines = result.stdout.splitlines()
    if result.returncode != 0 or len(lines) != 2 or not re.fullmatch(status, lines[0]) \
            or not re.fullmatch(tip, lines[1]):
        raise Failure(f"{where}: `wakecup on 90m` printed {result.stdout!r} {result.stderr!r}")
    shown = wait_for(lambda: (lambda t: t if re.search(tip, t) else None)(tooltip(session, item)),
                     10, f"the tooltip in {where} (last: {tooltip(session, item)!r})")
    reasons = [args for (method, args) in session.inhibitor_calls()[start:] if method == "Inhibit"]
    if not any(lock in reason for reason in reasons):
        raise Failure(f"{where}: the idle lock is named {reasons!r}, not {lock!r}")
    help_text = session.run([session.wakecup, "--help"]).stdout
    if help_text.splitlines()[0] != usage:
        raise Failure(f"{where}: --help starts {help_text.splitlines()[0]!r}")
    ok(f"{where}: tooltip {re.search(tip, shown).group(0)!r}, lock {lock!r}, status and help")

    wakecup.terminate()
    if tray_e2e.wait_exit(wakecup, 15, "wakecup after SIGTERM") != 0:
        raise Failure("wakecup did not exit 0")


def scenario(session):
    session.start_display()
    session.start_bus()
    session.start_inhibitor()
    log = os.path.join(session.workdir, "watcher.log")
    session.start_mock(WATCHER, "/StatusNotifierWatcher", WATCHER, log)
    session.mock_call(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Mock.AddProperty",
                      "string:" + WATCHER, "string:IsStatusNotifierHostRegistered",
                      "variant:boolean:true")
    session.mock_call(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Mock.AddMethod",
                      "string:" + WATCHER, "string:RegisterStatusNotifierItem", "string:s",
                      "string:", "string:")
    for row in LANGUAGES:
        one_language(session, log, *row)


def main():
    return tray_e2e.run_e2e(__doc__, TOOLS, "wakecup-language-e2e-", tray_e2e.Session, scenario,
                            (Failure, subprocess.TimeoutExpired, OSError))


if __name__ == "__main__":
    sys.exit(main())
