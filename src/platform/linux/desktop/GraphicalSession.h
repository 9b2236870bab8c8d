#pragma once

#include <optional>
#include <string>

namespace wakecup::linux_backend {

// Why the program cannot show anything here, or nothing when a graphical session is reachable:
// neither DISPLAY nor WAYLAND_DISPLAY set, or an X display that does not answer.
std::optional<std::string> graphicalSessionProblem();

}  // namespace wakecup::linux_backend
