#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""packaging/changelog.py: what it generates, and the releases it refuses."""
import importlib.util
import sys
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
spec = importlib.util.spec_from_file_location("changelog", SOURCE / "packaging" / "changelog.py")
changelog = importlib.util.module_from_spec(spec)
spec.loader.exec_module(changelog)

SAMPLE = """# Changelog

## [Unreleased]

### Fixed

- The timer no longer
  stops early.

## [0.2.0] - 2026-11-02

- Adds `wakecup while` & a <timer>.

## [0.1.0] - 2026-10-01
"""


class ChangelogTest(unittest.TestCase):
    def test_release_dates_the_unreleased_entry_and_keeps_a_new_unreleased_section(self):
        text = changelog.release(SAMPLE, "0.2.1", "2026-12-24")
        sections = changelog.parse(text)
        self.assertEqual([(n, d) for n, d, _ in sections],
                         [("Unreleased", None), ("0.2.1", "2026-12-24"),
                          ("0.2.0", "2026-11-02"), ("0.1.0", "2026-10-01")])
        self.assertEqual(changelog.items(sections[1][2]), ["The timer no longer stops early."])

    def test_release_refuses(self):
        empty_unreleased = SAMPLE.replace("### Fixed\n\n- The timer no longer\n  stops early.\n", "")
        cases = [
            (SAMPLE, "0.2.0", "2026-12-24", "not newer"),
            (SAMPLE, "0.1.9", "2026-12-24", "not newer"),
            (SAMPLE, "1.0", "2026-12-24", "not a version"),
            (SAMPLE, "0.3.0; rm -rf /", "2026-12-24", "not a version"),
            (SAMPLE, "0.3.0", "24.12.2026", "Invalid isoformat"),
            (empty_unreleased, "0.3.0", "2026-12-24", "lists no changes"),
            (SAMPLE.replace("## [Unreleased]\n", ""), "0.3.0", "2026-12-24", "no Unreleased"),
            (SAMPLE.replace("## [0.2.0] - 2026-11-02", "## [0.2.0]"), "0.3.0", "2026-12-24",
             "has no date"),
            ("# Changelog\n## [Unreleased]\n- x\n", "0.3.0", "2026-12-24", "no released"),
        ]
        for text, version, date, message in cases:
            with self.subTest(version=version, message=message):
                with self.assertRaisesRegex((changelog.ChangelogError, ValueError), message):
                    changelog.release(text, version, date)

    def test_debian_entries_newest_first_with_wrapped_points(self):
        text = changelog.debian(changelog.parse(SAMPLE), "M <m@example.org>")
        self.assertTrue(text.startswith("wakecup (0.2.0) unstable; urgency=medium\n\n"
                                        "  * Adds wakecup while & a <timer>.\n\n"
                                        " -- M <m@example.org>  Mon, 02 Nov 2026 12:00:00 +0000\n"))
        # An entry with no points still needs a line for dpkg-parsechangelog.
        self.assertIn("wakecup (0.1.0) unstable; urgency=medium\n\n  * Release 0.1.0.\n", text)

    def test_debian_entries_for_a_release_carry_its_revision_and_codename(self):
        text = changelog.debian(changelog.parse(SAMPLE), "M <m@example.org>", "1~deb12",
                                "bookworm")
        heads = [line for line in text.splitlines() if line.startswith("wakecup (")]
        self.assertEqual(heads, ["wakecup (0.2.0-1~deb12) bookworm; urgency=medium",
                                 "wakecup (0.1.0-1~deb12) bookworm; urgency=medium"])

    def test_debian_releases_of_one_day_get_rising_times(self):
        text = changelog.release(SAMPLE.replace("2026-11-02", "2026-10-01"), "0.2.1", "2026-10-01")
        stamps = [line.split("  ")[-1] for line in
                  changelog.debian(changelog.parse(text), "M <m@example.org>").splitlines()
                  if line.startswith(" -- ")]
        self.assertEqual(stamps, ["Thu, 01 Oct 2026 12:02:00 +0000",
                                  "Thu, 01 Oct 2026 12:01:00 +0000",
                                  "Thu, 01 Oct 2026 12:00:00 +0000"])

    def test_metainfo_releases_are_escaped_xml(self):
        text = changelog.metainfo(changelog.parse(SAMPLE), "<releases>@RELEASES@</releases>")
        releases = ET.fromstring(text).findall("release")
        self.assertEqual([(r.get("version"), r.get("date")) for r in releases],
                         [("0.2.0", "2026-11-02"), ("0.1.0", "2026-10-01")])
        self.assertEqual(releases[0].find("description/ul/li").text,
                         "Adds wakecup while & a <timer>.")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
