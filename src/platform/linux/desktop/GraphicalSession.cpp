#include "platform/linux/desktop/GraphicalSession.h"

#include <cstdlib>

namespace wakecup::linux_backend {

std::optional<std::string> graphicalSessionProblem() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasDisplay = display != nullptr && *display != '\0';
    const bool hasWayland = wayland != nullptr && *wayland != '\0';
    if (!hasDisplay && !hasWayland) {
        return "no graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    // A display that does not answer is found by the toolkit's own connection; a second one just
    // to check would cost every start a round trip.
    return std::nullopt;
}

}  // namespace wakecup::linux_backend
