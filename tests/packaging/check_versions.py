#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every place that states wakecup's version agrees with project() in CMakeLists.txt, and the
package's version and changelog name the release this machine runs (0.2.0-1~deb12, bookworm).

check_versions.py SOURCE_DIR BUILD_DIR WAKECUP_BINARY
"""
import gzip
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def release():
    """/etc/os-release's fields."""
    fields = {}
    for line in Path("/etc/os-release").read_text().splitlines():
        name, _, value = line.partition("=")
        fields[name] = value.strip('"')
    return fields


def revision():
    """The Debian revision of a build on this machine: 1~deb12 on Debian 12, 1~deb13 on 13."""
    fields = release()
    tag = "deb" if fields["ID"] == "debian" else fields["ID"]
    return "1~" + (tag + fields["VERSION_ID"] if fields.get("VERSION_ID") else
                   fields["VERSION_CODENAME"])


def main(source, build, binary):
    cmake = (source / "CMakeLists.txt").read_text()
    version = re.search(r"project\(wakecup VERSION (\d+\.\d+\.\d+)", cmake)[1]
    docs = build / "packaging" / "doc"
    cpack = (build / "CPackConfig.cmake").read_text()
    package = f"{version}-{revision()}"
    found = {
        "wakecup --version": subprocess.run(
            [binary, "--version"], capture_output=True, text=True, check=True
        ).stdout,
        "CHANGELOG.md": re.search(r"^## \[(\d[^\]]*)\]", (source / "CHANGELOG.md").read_text(),
                                  re.M)[1],
        "Debian changelog": gzip.decompress((docs / "changelog.Debian.gz").read_bytes()).decode()
        .splitlines()[0],
        "manual page": gzip.decompress((docs / "wakecup.1.gz").read_bytes()).decode()
        .splitlines()[0],
        "AppStream release": ET.parse(build / "packaging" / "io.github.wakecup.metainfo.xml")
        .getroot().find("releases/release").get("version"),
        "package version": "-".join(
            re.search(rf'set\({name} "([^"]*)"\)', cpack)[1]
            for name in ("CPACK_PACKAGE_VERSION", "CPACK_DEBIAN_PACKAGE_RELEASE")),
    }
    expected = {
        "wakecup --version": f"wakecup {version}\n",
        "CHANGELOG.md": version,
        "Debian changelog": f"wakecup ({package}) {release()['VERSION_CODENAME']}; urgency=medium",
        "AppStream release": version,
        "package version": package,
    }
    wrong = []
    for place, value in found.items():
        if place == "manual page":
            ok = f'"wakecup {version}"' in value
        else:
            ok = value == expected[place]
        if not ok:
            wrong.append(f"{place}: {value!r}, expected {expected.get(place, version)!r}")
    for line in wrong:
        print("check_versions:", line, file=sys.stderr)
    if not wrong:
        print(f"check_versions: all say {version}")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3]))
