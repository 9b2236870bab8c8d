#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every place that states wakecup's version agrees with project() in CMakeLists.txt.

check_versions.py SOURCE_DIR BUILD_DIR WAKECUP_BINARY
"""
import gzip
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def main(source, build, binary):
    cmake = (source / "CMakeLists.txt").read_text()
    version = re.search(r"project\(wakecup VERSION (\d+\.\d+\.\d+)", cmake)[1]
    docs = build / "packaging" / "doc"
    found = {
        "wakecup --version": subprocess.run(
            [binary, "--version"], capture_output=True, text=True, check=True
        ).stdout,
        "CHANGELOG.md": re.search(r"^## \[(\d[^\]]*)\]", (source / "CHANGELOG.md").read_text(),
                                  re.M)[1],
        "Debian changelog": gzip.decompress((docs / "changelog.gz").read_bytes()).decode()
        .splitlines()[0],
        "manual page": gzip.decompress((docs / "wakecup.1.gz").read_bytes()).decode()
        .splitlines()[0],
        "AppStream release": ET.parse(build / "packaging" / "io.github.wakecup.metainfo.xml")
        .getroot().find("releases/release").get("version"),
        "package version": re.search(r'set\(CPACK_PACKAGE_VERSION "([^"]*)"\)',
                                     (build / "CPackConfig.cmake").read_text())[1],
    }
    expected = {
        "wakecup --version": f"wakecup {version}\n",
        "CHANGELOG.md": version,
        "Debian changelog": f"wakecup ({version}) unstable; urgency=medium",
        "AppStream release": version,
        "package version": version,
    }
    wrong = []
    for place, value in found.items():
        if place == "manual page":
            ok = f'"wakecup {version}"' in value
        else:
            ok = value == expected[place]
        if not ok:
            wrong.append(f"{place}: {value!r}, project() says {version}")
    for line in wrong:
        print("check_versions:", line, file=sys.stderr)
    if not wrong:
        print(f"check_versions: all say {version}")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3]))
