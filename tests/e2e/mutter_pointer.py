# SPDX-License-Identifier: MIT
"""A pointer driven through mutter's org.gnome.Mutter.RemoteDesktop: the input reaches the
shell's stage as a real device's would. Relative motion, buttons and scrolling need no screen-cast
stream (absolute motion would, and a stream needs PipeWire). Mutter ends a session when the
connection that created it goes, so the session lives on one dbus-python connection of its own."""

import dbus

from desktop_session import Failure

REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop"
BTN_LEFT = 0x110  # linux/input-event-codes.h
# Further than any monitor is wide or tall: the shell keeps the pointer on its monitors' edges.
FAR = 100000.0
# Mutter hands a smooth scroll of dy on as a scroll delta of dy / 10.
SCROLL_UNIT = 10.0
AXIS_FINISH = 1  # the scroll ends with this event


class MutterPointer:
    def __init__(self, bus_address):
        try:
            self._bus = dbus.bus.BusConnection(bus_address)
            manager = dbus.Interface(
                self._bus.get_object(REMOTE_DESKTOP, "/org/gnome/Mutter/RemoteDesktop"),
                REMOTE_DESKTOP)
            path = manager.CreateSession()
            self._session = dbus.Interface(self._bus.get_object(REMOTE_DESKTOP, path),
                                           REMOTE_DESKTOP + ".Session")
            self._session.Start()
        except dbus.exceptions.DBusException as problem:
            raise Failure(f"mutter's RemoteDesktop session: {problem}") from None

    def _notify(self, method, *arguments):
        try:
            getattr(self._session, method)(*arguments)
        except dbus.exceptions.DBusException as problem:
            raise Failure(f"{method} on mutter's RemoteDesktop session: {problem}") from None

    def move_by(self, dx, dy):
        self._notify("NotifyPointerMotionRelative", float(dx), float(dy))

    def to_top_right(self):
        self.move_by(FAR, -FAR)

    def click(self):
        self._notify("NotifyPointerButton", BTN_LEFT, True)
        self._notify("NotifyPointerButton", BTN_LEFT, False)

    def scroll(self, delta):
        """One smooth vertical scroll that the actor under the pointer receives as `delta`."""
        # Half a unit over, so that rounding the quotient down keeps `delta`.
        self._notify("NotifyPointerAxis", 0.0, (delta + 0.5) * SCROLL_UNIT,
                     dbus.UInt32(AXIS_FINISH))

    def close(self):
        try:
            self._session.Stop()
        except dbus.exceptions.DBusException:
            pass  # already closed by mutter
        self._bus.close()
