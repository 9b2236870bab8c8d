// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/GraphicalSession.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLibraryInfo>
#include <cstdlib>
#include <cstring>

#include "platform/posix/UniqueFd.h"

namespace wakecup::linux_backend {

namespace {

bool isSet(const char* value) {
    return value != nullptr && *value != '\0';
}

// Whether a compositor listens on the socket WAYLAND_DISPLAY names (a name is relative to
// XDG_RUNTIME_DIR, a path is taken as it is).
bool waylandAnswers(const std::string& name) {
    std::string path = name;
    if (path.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!isSet(runtime)) {
            return false;
        }
        path = std::string(runtime) + "/" + name;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return fd &&
           ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

bool hasWaylandPlugin() {
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty();
}

}  // namespace

std::optional<std::string> graphicalSessionProblem() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasDisplay = isSet(display);
    const bool hasWayland = isSet(wayland);
    if (!hasDisplay && !hasWayland) {
        return "no graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    if (hasWayland && !hasDisplay) {
        // Checked here: the toolkit would abort without saying why in plain words.
        if (!waylandAnswers(wayland)) {
            return std::string("cannot connect to the Wayland compositor ") + wayland;
        }
        if (!hasWaylandPlugin()) {
            return "this is a Wayland session, but Qt's Wayland support is not installed "
                   "(install the qt6-wayland package)";
        }
    }
    // An X display that does not answer is found by the toolkit's own connection (see main); a
    // second one just to check would cost every start a round trip.
    return std::nullopt;
}

std::string platformPluginFor(const char* display, const char* waylandDisplay,
                              const char* chosenPlatform) {
    // Where both are named the toolkit chooses by the session type, as for any Qt program.
    if (isSet(chosenPlatform) || !isSet(waylandDisplay) || isSet(display)) {
        return {};
    }
    return "wayland";
}

void choosePlatformPlugin() {
    const std::string plugin = platformPluginFor(
        std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM"));
    if (!plugin.empty()) {
        ::setenv("QT_QPA_PLATFORM", plugin.c_str(), 1);
    }
}

}  // namespace wakecup::linux_backend
