// SPDX-License-Identifier: MIT
#pragma once

namespace wakecup::posix {

// The kind of graphical session the process runs in.
enum class SessionType { x11, wayland, other };

// Read from the environment: Wayland when WAYLAND_DISPLAY is set or XDG_SESSION_TYPE says so
// (an X client in a Wayland session still talks to Xwayland, which cannot blank the screens),
// otherwise X11 when DISPLAY is set.
SessionType sessionTypeFromEnvironment();

}  // namespace wakecup::posix
