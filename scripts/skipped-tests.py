#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lists the tests a ctest run skipped, each with the reason it printed (the last lines of its
output), from ctest's JUnit report. ctest itself names skipped tests but never shows why.
A skipped test that printed nothing is called out as a silent skip. Then the checks that runs
which passed left out, each saying so on a line of its own ("skipped: ..."), which ctest hides
with the rest of a passing test's output.

    scripts/skipped-tests.py BUILD_DIR/junit.xml
"""
import re
import sys
import xml.etree.ElementTree as ET

REASON_LINES = 3
PART_SKIPPED = re.compile(r"^(?:# )?skipped: ", re.IGNORECASE)


def reason(lines):
    """GoogleTest's GTEST_SKIP() message follows its "file:line: Skipped" line; anything else
    says why at its end."""
    for index, line in enumerate(lines):
        if line.endswith(": Skipped"):
            message = []
            for following in lines[index + 1:]:
                if following.startswith("["):
                    break
                message.append(following)
            return [line] + message[:REASON_LINES]
    return lines[-REASON_LINES:]


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        suite = ET.parse(sys.argv[1]).getroot()
    except (OSError, ET.ParseError) as error:
        print(f"skipped tests: no report ({error})", file=sys.stderr)
        return 2
    cases = list(suite.iter("testcase"))
    skipped = [case for case in cases if case.find("skipped") is not None]
    print(f"skipped tests: {len(skipped)}")
    for case in skipped:
        output = case.findtext("system-out") or ""
        lines = [line.rstrip() for line in output.splitlines() if line.strip()]
        if not lines:
            print(f"  {case.get('name')}: SILENT SKIP (printed no reason)")
            continue
        print(f"  {case.get('name')}:")
        for line in reason(lines):
            print(f"      {line}")
    parts = [(case.get("name"), line.strip())
             for case in cases if case.find("skipped") is None and case.get("status") == "run"
             for line in (case.findtext("system-out") or "").splitlines()
             if PART_SKIPPED.match(line.strip())]
    if parts:
        print(f"checks skipped inside runs that passed: {len(parts)}")
        for name, line in parts:
            print(f"  {name}: {line}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
