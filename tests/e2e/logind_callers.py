# SPDX-License-Identifier: MIT
"""python-dbusmock template: the logind template whose locks carry the caller's real uid and pid,
as logind's own do, so that a lock's holder can be told from its process."""

import os

import dbus
from dbusmock import mockobject
from dbusmock.templates import logind
from gi.repository import GLib

BUS_NAME = logind.BUS_NAME
MAIN_OBJ = logind.MAIN_OBJ
MAIN_IFACE = logind.MAIN_IFACE
SYSTEM_BUS = True

# Everything else as the logind template has it, its mock methods (AddSession, ...) included.
from dbusmock.templates.logind import *  # noqa: E402,F401,F403 pylint: disable=wildcard-import


def load(mock, parameters):
    logind.load(mock, parameters)


@dbus.service.method(MAIN_IFACE, in_signature='ssss', out_signature='h',
                     sender_keyword='sender')
def Inhibit(self, what, who, why, mode, sender=None):
    if not hasattr(mockobject, "inhibitors"):
        mockobject.inhibitors = []
    bus = dbus.Interface(self.connection.get_object('org.freedesktop.DBus', '/org/freedesktop/DBus'),
                         'org.freedesktop.DBus')
    uid = bus.GetConnectionUnixUser(sender)
    pid = bus.GetConnectionUnixProcessID(sender)
    fd_r, fd_w = os.pipe()
    inhibitor = (what, who, why, mode, dbus.UInt32(uid), dbus.UInt32(pid))
    mockobject.inhibitors.append(inhibitor)
    self.log(f'Inhibit {what} {who} {why} {mode} {uid} {pid}')

    def dropped(fd, _cond):
        os.close(fd)
        mockobject.inhibitors.remove(inhibitor)
        return False

    GLib.unix_fd_add_full(GLib.PRIORITY_HIGH, fd_r, GLib.IO_HUP, dropped)
    GLib.idle_add(os.close, fd_w)
    return fd_w
