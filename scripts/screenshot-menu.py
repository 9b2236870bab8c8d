#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Takes the screenshot of the cup and its menu on a real panel: xfce4-panel (dark, its system
tray) under Xvfb with a private session bus, wakecup keeping the computer awake for an hour, its
menu opened with a right-click; the picture is the panel's right end and the menu below it.

    scripts/screenshot-menu.py PATH/TO/wakecup OUTPUT.png [GTK_SETTINGS_INI]

With GTK_SETTINGS_INI the session's GTK settings are that file (gtk-3.0/settings.ini), e.g. to
see what Qt's GTK platform theme makes of a dark GTK theme. The environment's QT_PLUGIN_PATH and
QT_QPA_PLATFORMTHEME reach wakecup; XDG_CURRENT_DESKTOP is XFCE.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests",
                                "e2e"))
import panels_e2e  # noqa: E402
from tray_e2e import Failure, wait_for  # noqa: E402


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    wakecup, output = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    workdir = tempfile.mkdtemp(prefix="wakecup-screenshot-")
    desktop = panels_e2e.Desktop(wakecup, workdir)
    try:
        desktop.env["XDG_CURRENT_DESKTOP"] = "XFCE"
        for name in ("QT_PLUGIN_PATH", "QT_QPA_PLATFORMTHEME"):
            if name in os.environ:
                desktop.env[name] = os.environ[name]
        if len(sys.argv) == 4:
            gtk = os.path.join(desktop.env["XDG_CONFIG_HOME"], "gtk-3.0")
            os.makedirs(gtk, exist_ok=True)
            shutil.copy(sys.argv[3], os.path.join(gtk, "settings.ini"))
        desktop.start_x()
        desktop.start_bus()
        desktop.start_notifications()
        desktop.start_power_manager()
        desktop.start_xfce_panel(icon_size=24)
        desktop.start_logged_wakecup()
        icon = wait_for(desktop.icon, 20, "the icon in xfce4-panel's tray")
        if desktop.run([wakecup, "on", "1h"]).returncode != 0:
            raise Failure("wakecup on 1h failed")
        time.sleep(panels_e2e.SETTLE_SECONDS)
        desktop.press(icon, 3, panels_e2e.CLICK_SECONDS)
        wait_for(lambda: desktop.popup_open("^wakecup$"), 10, "the menu")
        desktop.move_away()
        time.sleep(1)
        menu = max(desktop.windows("--classname", "^wakecup$"), key=lambda w: w[4])
        _, mx, my, mwidth, mheight = menu
        left = max(0, min(mx, icon[1]) - 40)
        right = max(mx + mwidth, icon[1] + icon[3]) + 40
        bottom = my + mheight + 20
        path = desktop.crop((left, 0, right - left, bottom), "menu")
        shutil.copy(path, output)
        print(f"screenshot-menu: {output} ({right - left}x{bottom})")
        return 0
    except Failure as problem:
        print(f"screenshot-menu: {problem}\n{desktop.wakecup_output() if desktop.log_count else ''}",
              file=sys.stderr)
        return 1
    finally:
        desktop.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
