#pragma once

#include <optional>
#include <string>

namespace wakecup::linux_backend {

// Why the program cannot show anything here, or nothing when a graphical session may be
// reachable: neither DISPLAY nor WAYLAND_DISPLAY set. Whether the display answers shows when the
// toolkit connects (see main).
std::optional<std::string> graphicalSessionProblem();

}  // namespace wakecup::linux_backend
