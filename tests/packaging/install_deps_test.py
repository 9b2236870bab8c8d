#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""scripts/install-deps.sh with apt-get, dpkg-query and sudo replaced by stubs that record what
they were asked: a run install asks for what building and running need and none of the test lab."""
import os
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "install-deps.sh"

# Needed to configure and build with tests off (qt6-tools-dev: Qt's LinguistTools).
BUILD = {"cmake", "ninja-build", "g++", "qt6-base-dev", "qt6-tools-dev", "qt6-l10n-tools",
         "nlohmann-json3-dev", "libsystemd-dev"}
# Only the tests, benchmarks and end-to-end desktops use these.
TEST_ONLY = {"libgtest-dev", "libgmock-dev", "libbenchmark-dev", "clang-tidy", "xvfb", "lintian",
             "gnome-shell", "plasma-workspace", "sway", "weston", "polybar", "reprepro",
             "packagekit", "faketime", "python3-dbusmock", "xfce4-panel"}

STUB = """#!/bin/sh
printf '%s\\n' "$(basename "$0") $*" >> "$RECORD"
"""
# Reports every package as absent, or every one as installed.
DPKG_QUERY = """#!/bin/sh
[ -n "$ALL_INSTALLED" ] && printf 'install ok installed' && exit 0
exit 1
"""
SUDO = """#!/bin/sh
exec "$@"
"""
# Every package is in the release (for --skip-missing).
APT_CACHE = """#!/bin/sh
printf '%s:\\n  Installed: (none)\\n  Candidate: 1.0\\n' "$2"
"""


class InstallDepsTest(unittest.TestCase):
    def run_script(self, *arguments, all_installed=False):
        with tempfile.TemporaryDirectory() as directory:
            stubs = Path(directory)
            for name, text in (("apt-get", STUB), ("dpkg-query", DPKG_QUERY), ("sudo", SUDO),
                               ("apt-cache", APT_CACHE)):
                (stubs / name).write_text(text)
                (stubs / name).chmod(0o755)
            record = stubs / "record"
            record.touch()
            env = dict(os.environ, PATH=f"{stubs}:{os.environ['PATH']}", RECORD=str(record),
                       ALL_INSTALLED="1" if all_installed else "")
            result = subprocess.run(["bash", str(SCRIPT), *arguments], env=env, text=True,
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            calls = record.read_text().splitlines()
        installs = [line.split()[1:] for line in calls if " install " in f" {line} "]
        asked = set()
        for words in installs:
            asked |= {w for w in words if not w.startswith("-") and w not in ("install",)}
        asked.discard("DPkg::Lock::Timeout=900")
        return result, calls, installs, asked

    def test_what_each_path_asks_for(self):
        for arguments, wants_tests in (((), True), (("--run",), False),
                                       (("--skip-missing", "--run"), False),
                                       (("--skip-missing",), True)):
            with self.subTest(arguments=arguments):
                result, calls, installs, asked = self.run_script(*arguments)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(len(installs), 1, calls)
                self.assertLessEqual(BUILD, asked)
                if wants_tests:
                    self.assertLessEqual(TEST_ONLY, asked)
                else:
                    self.assertEqual(asked & TEST_ONLY, set())
                # Says how many and which before it installs, and never asks for them twice.
                count = re.search(r"(\d+) of the (\d+) packages", result.stdout)
                self.assertIsNotNone(count, result.stdout)
                self.assertEqual(int(count.group(1)), len(installs[0]) - installs[0].index(
                    "--no-install-recommends") - 1)
                self.assertEqual(int(count.group(1)), len(asked))
                for package in asked:
                    self.assertIn(package, result.stdout)
                # Not a terminal: apt-get goes ahead without a question.
                self.assertIn("-y", installs[0])

    def test_nothing_missing_runs_no_apt(self):
        for arguments in ((), ("--run",)):
            with self.subTest(arguments=arguments):
                result, calls, _, _ = self.run_script(*arguments, all_installed=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual([c for c in calls if c.startswith("apt-get")], [])

    def test_unknown_option_is_refused_before_anything_runs(self):
        result, calls, _, _ = self.run_script("--tests-too")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(calls, [])


if __name__ == "__main__":
    unittest.main()
