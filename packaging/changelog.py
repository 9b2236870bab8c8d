#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""CHANGELOG.md (Keep a Changelog form) as the source of the release history.

  changelog.py CHANGELOG.md version            the newest released version
  changelog.py CHANGELOG.md date               its release date
  changelog.py CHANGELOG.md debian MAINTAINER [REVISION DISTRIBUTION]
      the Debian changelog: versions VERSION-REVISION for DISTRIBUTION (default VERSION, unstable)
  changelog.py CHANGELOG.md metainfo TEMPLATE  TEMPLATE with @RELEASES@ filled in
  changelog.py CHANGELOG.md notes VERSION      the entry of VERSION as plain text
  changelog.py CHANGELOG.md release VERSION DATE
      turns the Unreleased section into VERSION's entry, dated DATE (in place)
"""

import datetime
import re
import sys
import textwrap
from xml.sax.saxutils import escape

HEADING = re.compile(r"^## \[(?P<name>[^\]]+)\](?: - (?P<date>\d{4}-\d{2}-\d{2}))?\s*$")
VERSION = re.compile(r"^\d+\.\d+\.\d+$")


class ChangelogError(Exception):
    pass


def parse(text):
    """The sections in file order: [(name, date or None, [body lines])]."""
    sections = []
    for line in text.splitlines():
        match = HEADING.match(line)
        if match:
            sections.append((match["name"], match["date"], []))
        elif line.startswith("## "):
            raise ChangelogError(f"malformed section heading: {line!r}")
        elif sections:
            sections[-1][2].append(line)
    return sections


def released(sections):
    out = []
    for name, date, body in sections:
        if name == "Unreleased":
            continue
        if not VERSION.match(name):
            raise ChangelogError(f"not a version: {name!r}")
        if date is None:
            raise ChangelogError(f"version {name} has no date")
        out.append((name, date, body))
    if not out:
        raise ChangelogError("no released version")
    return out


def items(body):
    """The bullet points of an entry, each joined into one line, markup dropped."""
    points = []
    for line in body:
        stripped = line.strip()
        if stripped.startswith("- ") or stripped.startswith("* "):
            points.append(stripped[2:].strip())
        elif stripped and not stripped.startswith("#") and points:
            points[-1] += " " + stripped
    return [p.replace("`", "") for p in points]


def version_key(version):
    return tuple(int(part) for part in version.split("."))


def debian(sections, maintainer, revision="", distribution="unstable"):
    entries = []
    suffix = "-" + revision if revision else ""
    newest_first = released(sections)
    for index, (name, date, body) in enumerate(newest_first):
        day = datetime.date.fromisoformat(date)
        # Releases of one day still need rising times: a minute per older release that day.
        same_day = sum(1 for _, d, _ in newest_first[index + 1:] if d == date)
        stamp = datetime.datetime(day.year, day.month, day.day, 12, same_day, 0,
                                  tzinfo=datetime.timezone.utc)
        lines = [f"wakecup ({name}{suffix}) {distribution}; urgency=medium", ""]
        for point in items(body) or ["Release " + name + "."]:
            lines.extend(textwrap.wrap(point, width=76, initial_indent="  * ",
                                       subsequent_indent="    "))
        lines += ["", f" -- {maintainer}  {stamp.strftime('%a, %d %b %Y %H:%M:%S +0000')}"]
        entries.append("\n".join(lines) + "\n")
    return "\n".join(entries)


def metainfo(sections, template):
    releases = []
    for name, date, body in released(sections):
        points = "".join(f"<li>{escape(p)}</li>" for p in items(body))
        description = f"<description><ul>{points}</ul></description>" if points else ""
        releases.append(f'    <release version="{name}" date="{date}">{description}</release>')
    if "@RELEASES@" not in template:
        raise ChangelogError("the template has no @RELEASES@")
    return template.replace("@RELEASES@", "\n".join(releases).strip())


def notes(sections, version):
    for name, _, body in sections:
        if name == version:
            return "\n".join("- " + p for p in items(body)) + "\n"
    raise ChangelogError(f"no entry for {version}")


def release(text, version, date):
    if not VERSION.match(version):
        raise ChangelogError(f"not a version (X.Y.Z): {version!r}")
    datetime.date.fromisoformat(date)
    sections = parse(text)
    newest = released(sections)[0][0]
    if version_key(version) <= version_key(newest):
        raise ChangelogError(f"{version} is not newer than {newest}")
    if not sections or sections[0][0] != "Unreleased":
        raise ChangelogError("there is no Unreleased section at the top")
    if not items(sections[0][2]):
        raise ChangelogError("the Unreleased section lists no changes")
    return text.replace("## [Unreleased]", f"## [Unreleased]\n\n## [{version}] - {date}", 1)


def main(argv):
    if len(argv) < 3:
        raise ChangelogError(__doc__.strip())
    path, command, args = argv[1], argv[2], argv[3:]
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if command == "version" and not args:
        print(released(parse(text))[0][0])
    elif command == "date" and not args:
        print(released(parse(text))[0][1])
    elif command == "debian" and len(args) in (1, 3):
        sys.stdout.write(debian(parse(text), *args))
    elif command == "metainfo" and len(args) == 1:
        with open(args[0], encoding="utf-8") as f:
            sys.stdout.write(metainfo(parse(text), f.read()))
    elif command == "notes" and len(args) == 1:
        sys.stdout.write(notes(parse(text), args[0]))
    elif command == "release" and len(args) == 2:
        updated = release(text, args[0], args[1])
        with open(path, "w", encoding="utf-8") as f:
            f.write(updated)
    else:
        raise ChangelogError(__doc__.strip())


if __name__ == "__main__":
    try:
        main(sys.argv)
    except (ChangelogError, ValueError, OSError) as error:
        print(f"changelog.py: {error}", file=sys.stderr)
        sys.exit(1)
