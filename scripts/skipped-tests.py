#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lists the tests a ctest run skipped, each with the reason it printed (the last lines of its
output), from ctest's JUnit report. ctest itself names skipped tests but never shows why.
A skipped test that printed nothing is called out as a silent skip.

    scripts/skipped-tests.py BUILD_DIR/junit.xml
"""
import sys
import xml.etree.ElementTree as ET

REASON_LINES = 3


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        suite = ET.parse(sys.argv[1]).getroot()
    except (OSError, ET.ParseError) as error:
        print(f"skipped tests: no report ({error})", file=sys.stderr)
        return 2
    skipped = [case for case in suite.iter("testcase") if case.find("skipped") is not None]
    if not skipped:
        print("skipped tests: none")
        return 0
    print(f"skipped tests: {len(skipped)}")
    for case in skipped:
        output = case.findtext("system-out") or ""
        lines = [line.rstrip() for line in output.splitlines() if line.strip()]
        if not lines:
            print(f"  {case.get('name')}: SILENT SKIP (printed no reason)")
            continue
        print(f"  {case.get('name')}:")
        for line in lines[-REASON_LINES:]:
            print(f"      {line}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
