# SPDX-License-Identifier: MIT
"""python-dbusmock template: gnome-session as a settings daemon sees it at start. An active
session (SessionIsActive) with nothing inhibited, RegisterClient answered with a client object
that takes EndSessionResponse."""

import dbus

BUS_NAME = "org.gnome.SessionManager"
MAIN_OBJ = "/org/gnome/SessionManager"
MAIN_IFACE = "org.gnome.SessionManager"
SYSTEM_BUS = False

CLIENT = "/org/gnome/SessionManager/Client1"
CLIENT_IFACE = "org.gnome.SessionManager.ClientPrivate"


def load(mock, _parameters):
    mock.AddProperties(MAIN_IFACE, {
        "SessionIsActive": dbus.Boolean(True),
        "SessionIsRunning": dbus.Boolean(True),
        "InhibitedActions": dbus.UInt32(0),
    })
    mock.AddMethods(MAIN_IFACE, [
        ("RegisterClient", "ss", "o", f"ret = dbus.ObjectPath('{CLIENT}')"),
        ("IsSessionRunning", "", "b", "ret = True"),
        ("IsInhibited", "u", "b", "ret = False"),
    ])
    mock.AddObject(CLIENT, CLIENT_IFACE, {}, [("EndSessionResponse", "bs", "", "")])
