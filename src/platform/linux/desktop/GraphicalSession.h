// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace wakecup::linux_backend {

// Why the program cannot show anything here, or nothing when a graphical session may be
// reachable: neither DISPLAY nor WAYLAND_DISPLAY set, a Wayland compositor that does not answer,
// or a Wayland-only session without the toolkit's Wayland support. Whether an X display answers
// shows when the toolkit connects (see main).
std::optional<std::string> graphicalSessionProblem();

// The toolkit's platform for this session, unless the person chose one (QT_QPA_PLATFORM): Wayland
// where only a compositor is named (the toolkit would try X11 and abort). Empty: leave the
// toolkit's own choice.
std::string platformPluginFor(const char* display, const char* waylandDisplay,
                              const char* chosenPlatform);

// Sets QT_QPA_PLATFORM to platformPluginFor() of the environment when that is not empty.
void choosePlatformPlugin();

}  // namespace wakecup::linux_backend
