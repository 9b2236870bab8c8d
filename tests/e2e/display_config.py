# SPDX-License-Identifier: MIT
"""python-dbusmock template: Mutter's display configuration as gnome-desktop's GnomeRRScreen reads
it (GetResources and the MonitorsChanged signal) and as gsd-power 48 reads it (the
HasExternalMonitor property). A laptop's built-in panel (eDP) is always on; an
external monitor (HDMI) is plugged in at start unless the parameter "external" is false, and the
mock method SetExternalMonitor(b) plugs it in or out, as Mutter reports a hot plug."""

import dbus
from dbusmock import MOCK_IFACE

BUS_NAME = "org.gnome.Mutter.DisplayConfig"
MAIN_OBJ = "/org/gnome/Mutter/DisplayConfig"
MAIN_IFACE = "org.gnome.Mutter.DisplayConfig"
SYSTEM_BUS = False

RESOURCES = "ua(uxiiiiiuaua{sv})a(uxiausauaua{sv})a(uxuudu)ii"


def load(mock, parameters):
    mock.external = bool(parameters.get("external", True))
    mock.serial = 1
    # Set by the power manager when it blanks or wakes the screens.
    mock.AddProperties(MAIN_IFACE, {"PowerSaveMode": dbus.Int32(0),
                                    "HasExternalMonitor": dbus.Boolean(mock.external)})


def _properties(values):
    return dbus.Dictionary(values, signature="sv")


def _ids(values):
    return dbus.Array(values, signature="u")


@dbus.service.method(MAIN_IFACE, in_signature="", out_signature=RESOURCES)
def GetResources(self):
    modes = [(0, 10, 1920, 1080, 60.0, 0), (1, 11, 2560, 1440, 60.0, 0)]
    # CRTC: id, winsys id, x, y, width, height, current mode (-1: off), transform, transforms,
    # properties.
    crtcs = [(0, 20, 0, 0, 1920, 1080, 0, 0, _ids([0]), _properties({})),
             (1, 21, 1920 if self.external else 0, 0, 2560 if self.external else 0,
              1440 if self.external else 0, 1 if self.external else -1, 0, _ids([0]),
              _properties({}))]
    # Output: id, winsys id, current CRTC, possible CRTCs, name, modes, clones, properties.
    outputs = [(0, 30, 0, _ids([0, 1]), "eDP-1", _ids([0]), _ids([]),
                _properties({"connector-type": "eDP", "display-name": "Built-in display",
                             "primary": True}))]
    if self.external:
        outputs.append((1, 31, 1, _ids([0, 1]), "HDMI-1", _ids([1]), _ids([]),
                        _properties({"connector-type": "HDMI", "display-name": "External monitor",
                                     "primary": False})))
    return (dbus.UInt32(self.serial), dbus.Array(crtcs, signature="(uxiiiiiuaua{sv})"),
            dbus.Array(outputs, signature="(uxiausauaua{sv})"),
            dbus.Array(modes, signature="(uxuudu)"), 4480, 1440)


@dbus.service.method(MOCK_IFACE, in_signature="b", out_signature="")
def SetExternalMonitor(self, connected):
    self.external = bool(connected)
    self.serial += 1
    self.UpdateProperties(MAIN_IFACE, {"HasExternalMonitor": dbus.Boolean(self.external)})
    self.EmitSignal(MAIN_IFACE, "MonitorsChanged", "", [])
