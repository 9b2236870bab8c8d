#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every screenshot the AppStream metadata names is a file of docs/screenshots (where the
repository serves it from) of the width and height the metadata gives.

    check_screenshots.py SOURCE_DIR METAINFO_XML
"""
import struct
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def main():
    source, metainfo = Path(sys.argv[1]), Path(sys.argv[2])
    images = ET.parse(metainfo).getroot().findall("./screenshots/screenshot/image")
    if not images:
        print(f"{metainfo}: no screenshot", file=sys.stderr)
        return 1
    problems = []
    for image in images:
        path = source / "docs" / "screenshots" / image.text.strip().rsplit("/", 1)[-1]
        if not path.is_file():
            problems.append(f"{image.text}: no {path}")
            continue
        head = path.read_bytes()[:24]
        if head[:8] != b"\x89PNG\r\n\x1a\n":
            problems.append(f"{path} is not a PNG")
            continue
        size = struct.unpack(">II", head[16:24])
        said = (int(image.get("width", 0)), int(image.get("height", 0)))
        if size != said:
            problems.append(f"{path} is {size[0]}x{size[1]}, the metadata says {said[0]}x{said[1]}")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
