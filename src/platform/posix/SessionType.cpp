// SPDX-License-Identifier: MIT
#include "platform/posix/SessionType.h"

#include <cstdlib>
#include <string_view>

namespace wakecup::posix {
namespace {

// Decides the session type from environment variables alone, a variable set to an empty string
// counting as unset. Wayland is tested first, because a Wayland session running Xwayland has
// DISPLAY set as well.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

SessionType sessionTypeFromEnvironment() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (isSet("WAYLAND_DISPLAY") || (type != nullptr && std::string_view(type) == "wayland")) {
        return SessionType::wayland;
    }
    if (isSet("DISPLAY")) {
        return SessionType::x11;
    }
    return SessionType::other;
}

}  // namespace wakecup::posix
