#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""`wakecup autostart [on|off]` of the real program, in autostart directories of its own: off
hides the package's entry with the person's override, on removes that override again."""
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

WAKECUP = sys.argv.pop(1) if len(sys.argv) > 1 else "wakecup"
ENTRY = "io.github.wakecup.desktop"
PACKAGE_ENTRY = "[Desktop Entry]\nType=Application\nName=wakecup\nExec=wakecup\n"


class AutostartCommandTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        root = Path(self.directory.name)
        self.user = root / "home" / "autostart" / ENTRY
        self.system = root / "xdg" / "autostart" / ENTRY
        self.system.parent.mkdir(parents=True)
        self.env = dict(os.environ, XDG_CONFIG_HOME=str(root / "home"),
                        XDG_CONFIG_DIRS=str(root / "xdg"), QT_QPA_PLATFORM="offscreen",
                        LANG="C.UTF-8", LANGUAGE="", LC_ALL="")
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)

    def tearDown(self):
        self.directory.cleanup()

    def wakecup(self, *arguments):
        return subprocess.run([WAKECUP, "autostart", *arguments], env=self.env, text=True,
                              capture_output=True, timeout=30)

    def test_off_and_on_through_the_override(self):
        self.system.write_text(PACKAGE_ENTRY)
        steps = (((), "on", None), (("off",), "off", True), ((), "off", True),
                 (("on",), "on", False), (("on",), "on", False))
        for arguments, shown, override in steps:
            with self.subTest(arguments=arguments, after=shown):
                result = self.wakecup(*arguments)
                self.assertEqual((result.returncode, result.stdout), (0, shown + "\n"),
                                 result.stderr)
                if override:
                    self.assertIn("Hidden=true", self.user.read_text())
                    self.assertIn("Exec=wakecup", self.user.read_text())
                else:
                    self.assertFalse(self.user.exists())
        self.assertEqual(self.system.read_text(), PACKAGE_ENTRY)

    def test_without_a_package_entry_on_writes_one_that_starts_this_program(self):
        self.assertEqual(self.wakecup().stdout, "off\n")
        result = self.wakecup("on")
        self.assertEqual((result.returncode, result.stdout), (0, "on\n"), result.stderr)
        exec_line = [l for l in self.user.read_text().splitlines() if l.startswith("Exec=")]
        self.assertEqual(len(exec_line), 1)
        self.assertEqual(os.path.realpath(exec_line[0][5:].strip('"')), os.path.realpath(WAKECUP))

    def test_errors(self):
        self.system.write_text(PACKAGE_ENTRY)
        bad = self.wakecup("maybe")
        self.assertEqual(bad.returncode, 2)
        self.assertIn('"maybe" is not on or off', bad.stderr)
        # Where the override cannot be written: refused, with the reason, and still on.
        (Path(self.env["XDG_CONFIG_HOME"])).mkdir()
        (Path(self.env["XDG_CONFIG_HOME"]) / "autostart").write_text("")
        refused = self.wakecup("off")
        self.assertEqual(refused.returncode, 1)
        self.assertIn("autostart", refused.stderr)
        self.assertEqual(self.wakecup().stdout, "on\n")


if __name__ == "__main__":
    unittest.main()
