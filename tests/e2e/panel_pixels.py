# SPDX-License-Identifier: MIT
"""What a panel shows, read the way a person sees it: its items by owner, and the pixels of the
icon it placed, on screenshots (import, convert). For any session with `run`, `env`, `workdir`
and `registered_items`."""

import os
import re
import subprocess
import time

from desktop_session import Failure, wait_for

# Cup pixels stand out from the panel by a third of the range.
STANDS_OUT = 85


def items_by_pid(session):
    """{pid: [item, ...]} of the items the watcher holds, by the process that owns each."""
    found = {}
    for item in session.registered_items():
        reply = session.run(["dbus-send", "--session", "--print-reply",
                             "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus.GetConnectionUnixProcessID",
                             "string:" + item.split("/")[0]]).stdout
        found_pid = re.search(r"uint32 (\d+)", reply)
        if not found_pid:
            continue  # gone meanwhile
        pid = int(found_pid.group(1))
        found.setdefault(pid, []).append(item)
    return found


def screenshot(session, name):
    path = os.path.join(session.workdir, name + ".png")
    result = session.run(["import", "-window", "root", path], timeout=30)
    if result.returncode != 0:
        raise Failure("screenshot failed: " + result.stderr)
    return path


def greys(session, path, box):
    x, y, width, height = box
    data = subprocess.run(["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                           "-colorspace", "Gray", "-depth", "8", "gray:-"], env=session.env,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=20).stdout
    if len(data) != width * height:
        raise Failure(f"could not read {width}x{height} pixels of {path}")
    return data


def panel_box(session, classname):
    """(x, y, width, height) of a panel: the wide, low window of its class."""
    return wait_for(lambda: find_panel(session, classname), 30, classname + "'s panel")


def find_panel(session, classname):
    for window in session.run(["xdotool", "search", "--onlyvisible", "--classname",
                               classname]).stdout.split():
        geometry = session.run(["xdotool", "getwindowgeometry", window]).stdout
        place = re.search(r"Position: (\d+),(\d+)", geometry)
        size = re.search(r"Geometry: (\d+)x(\d+)", geometry)
        if place and size and int(size.group(1)) >= 600 and int(size.group(2)) <= 100:
            return (int(place.group(1)), int(place.group(2)), int(size.group(1)),
                    int(size.group(2)))
    return None


def new_icon_box(session, panel, before, after):
    """Where an icon appeared in the panel between two screenshots: of the runs of columns that
    changed, the one that was bare panel before (the panel moves its other icons aside as one
    arrives)."""
    x, y, width, height = panel
    old = greys(session, before, (x, y, width, height))
    new = greys(session, after, (x, y, width, height))
    changed = [any(abs(old[row * width + col] - new[row * width + col]) > 25
                   for row in range(height)) for col in range(width)]
    runs, start = [], None
    for col, differs in enumerate(changed + [False]):
        if differs and start is None:
            start = col
        elif not differs and start is not None:
            runs.append((start, col))
            start = None
    for left, right in runs:
        rows = [row for row in range(height)
                if any(abs(old[row * width + col] - new[row * width + col]) > 25
                       for col in range(left, right))]
        if right - left > 64 or rows[-1] - rows[0] >= 64:
            continue
        bare = [old[row * width + col] for row in range(rows[0], rows[-1] + 1)
                for col in range(left, right)]
        if max(bare) - min(bare) < 20:
            return (x + left, y + rows[0], right - left, rows[-1] - rows[0] + 1)
    return None


def still_panel(session, panel, name):
    """A screenshot taken once the panel holds still (a notification from before may be fading
    out over it, the tray may still lay an icon out)."""
    previous = [None]

    def still():
        path = screenshot(session, name)
        pixels = greys(session, path, panel)
        if pixels == previous[0]:
            return path
        previous[0] = pixels
        time.sleep(0.5)
        return None

    return wait_for(still, 20, "the panel to hold still")


def cup_stands_out(session, panel, before, after, name):
    """The cup's box as the panel placed it, the panel's grey there and the cup pixels that stand
    out from it (by a third of the range)."""
    box = new_icon_box(session, panel, before, after)
    if box is None:
        raise Failure(f"no icon-sized change in the panel for {name} (see {after})")
    x, y, width, height = box
    margin = 2
    pixels = greys(session, after, (x - margin, y - margin, width + 2 * margin,
                                    height + 2 * margin))
    grey = pixels[0]
    return box, grey, sum(1 for p in pixels if abs(p - grey) > STANDS_OUT)


def windows(session, classname):
    """{id: (x, y, width, height)} of the visible windows of a class."""
    found = {}
    result = session.run(["xdotool", "search", "--onlyvisible", "--classname", classname])
    for window in result.stdout.split():
        geometry = session.run(["xdotool", "getwindowgeometry", window]).stdout
        place = re.search(r"Position: (-?\d+),(-?\d+)", geometry)
        size = re.search(r"Geometry: (\d+)x(\d+)", geometry)
        if place and size:
            found[window] = tuple(int(v) for v in place.groups() + size.groups())
    return found


def shown_tooltip(session, box, classname):
    """The text of the tooltip the panel (windows of `classname`) shows over the cup at `box`,
    read off a screenshot with tesseract."""
    x, y, width, height = box
    before = set(windows(session, classname))
    # A pointer that moves onto the cup, as a hand does.
    for dx in (0, 1, 2):
        session.run(["xdotool", "mousemove", str(x + width // 2 + dx), str(y + height // 2)])
        time.sleep(0.2)

    def tooltip():
        new = [place for window, place in windows(session, classname).items()
               if window not in before and place[3] <= 60]
        return new[0] if new else None

    wait_for(tooltip, 10, classname + "'s tooltip over the cup")

    # The panel may size and move the tooltip once more as it fades in: the picture is taken
    # where it stands still.
    def settled():
        first = tooltip()
        time.sleep(0.3)
        return first if first is not None and first == tooltip() else None

    time.sleep(0.3)
    place = wait_for(settled, 10, classname + "'s tooltip to stand still")
    path = screenshot(session, classname + "-tooltip")
    crop = os.path.join(session.workdir, classname + "-tooltip-text.png")
    tx, ty, tw, th = place
    session.run(["convert", path, "-crop", f"{tw}x{th}+{tx}+{ty}", "+repage", "-colorspace",
                 "Gray", "-resize", "300%", crop], timeout=30)
    text = session.run(["tesseract", crop, "-", "--psm", "6"], timeout=60).stdout
    session.run(["xdotool", "mousemove", "10", "10"])
    return text.strip()
