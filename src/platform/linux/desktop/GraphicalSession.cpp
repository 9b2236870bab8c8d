#include "platform/linux/desktop/GraphicalSession.h"

#include <xcb/xcb.h>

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
    if (hasDisplay && !hasWayland) {
        // Checked here: the toolkit would abort without saying why in plain words.
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const bool failed = xcb_connection_has_error(connection) != 0;
        xcb_disconnect(connection);
        if (failed) {
            return std::string("cannot connect to the X display ") + display;
        }
    }
    return std::nullopt;
}

}  // namespace wakecup::linux_backend
