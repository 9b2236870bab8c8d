#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when a source file includes across a layer it must not know about.

    src/wakecup, src/platform (its own files and posix/)  portable: no Qt, no back end, no app
    src/platform/linux                                     the back end: no core units, no app
    src/tools/lid-helper                                   the helper: no Qt, no core, no app
    src/app/cli (CommandLine, Duration)                    plain C++: no Qt
    src/wakecup/{icon,lid,updates}                         none of the other two
    src/platform/linux/<folder>                            no sibling folder but the ones it links
                                                           (desktop: icon; system: x11), and the
                                                           shared files there include none of them

Usage: check-layering.py [SOURCE_ROOT]   (default: the repository this script lives in)
       check-layering.py --self-test     (shows that a violation is caught)
"""
import pathlib
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

QT = ("Q",)  # <QObject>, <QtCore/...>
# (folder, files it covers, forbidden quoted prefixes, Qt forbidden)
RULES = [
    ("src/wakecup", "**/*", ("platform/linux/", "app/", "tools/"), True),
    ("src/platform", "*", ("wakecup/", "platform/linux/", "app/", "tools/"), True),
    ("src/platform/posix", "**/*", ("wakecup/", "platform/linux/", "app/", "tools/"), True),
    ("src/platform/linux", "**/*", ("wakecup/", "app/", "tools/"), False),
    ("src/tools/lid-helper", "**/*", ("wakecup/", "app/"), True),
    ("src/app/cli", "CommandLine.*", ("platform/linux/",), True),
    ("src/app/cli", "Duration.*", ("platform/linux/",), True),
]

# Sibling folders are libraries of their own: each may include only the siblings it links.
SIBLINGS = {
    "wakecup": {"icon": (), "lid": (), "updates": ()},
    "platform/linux": {"desktop": ("icon",), "icon": (), "settings": (), "system": ("x11",),
                       "updates": (), "x11": ()},
}
for parent, folders in SIBLINGS.items():
    for folder, allowed in folders.items():
        others = tuple(f"{parent}/{other}/" for other in folders if other not in (folder, *allowed))
        RULES.append((f"src/{parent}/{folder}", "**/*", others, False))
# The back end's shared files sit below all of its folders.
RULES.append(("src/platform/linux", "*",
              tuple(f"platform/linux/{f}/" for f in SIBLINGS["platform/linux"]), False))


def violations(root: pathlib.Path):
    found = []
    for folder, pattern, forbidden, no_qt in RULES:
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.glob(pattern)):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                kind, name = match.groups()
                bad = (kind == '"' and name.startswith(forbidden)) or (
                    no_qt and kind == "<" and name.startswith(QT))
                if bad:
                    where = path.relative_to(root)
                    found.append(f"{where}:{number}: {folder} must not include {line.strip()}")
    return found


def self_test():
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch)
        cases = {
            "src/wakecup/A.h": '#include <QObject>\n',
            "src/wakecup/lid/B.cpp": '#include "platform/linux/X.h"\n',
            "src/platform/C.h": '#include "wakecup/Y.h"\n',
            "src/platform/linux/system/D.cpp": '#include "app/Z.h"\n',
            "src/tools/lid-helper/E.cpp": '#include <QString>\n',
            "src/platform/linux/desktop/Fine.cpp": '#include <QWidget>\n#include "platform/Menu.h"\n'
                                                   '#include "platform/linux/icon/P.h"\n',
            "src/wakecup/icon/F.cpp": '#include "wakecup/lid/W.h"\n',
            "src/platform/linux/updates/G.cpp": '#include "platform/linux/desktop/V.h"\n',
            "src/platform/linux/H.cpp": '#include "platform/linux/system/U.h"\n',
        }
        for name, text in cases.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        got = {line.split(":")[0] for line in violations(root)}
        expected = {name for name in cases if "Fine" not in name}
        if got != expected:
            print(f"self-test failed: caught {sorted(got)}, expected {sorted(expected)}")
            return 1
    print("self-test passed: every planted violation was caught, the allowed include was not")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) cross a layer")
        return 1
    print("layering: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
