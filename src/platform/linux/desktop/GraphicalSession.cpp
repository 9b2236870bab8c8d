// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/GraphicalSession.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/posix/UniqueFd.h"

namespace wakecup::linux_backend {

namespace {

bool isSet(const char* value) {
    return value != nullptr && *value != '\0';
}

// A connection to the compositor on the socket WAYLAND_DISPLAY names (a name is relative to
// XDG_RUNTIME_DIR, a path is taken as it is); invalid when none listens there.
posix::UniqueFd connectToWayland(const std::string& name) {
    std::string path = name;
    if (path.empty()) {
        return {};
    }
    if (path.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!isSet(runtime)) {
            return {};
        }
        path = std::string(runtime) + "/" + name;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) {
        return {};
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd ||
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return {};
    }
    return fd;
}

bool waylandAnswers(const std::string& name) {
    return connectToWayland(name).valid();
}

// The Wayland wire format: 32-bit words in host order; a message starts with the object id and
// a word holding its size in bytes (upper 16 bits) and its opcode.
constexpr std::uint32_t kDisplayObject = 1;
constexpr std::uint32_t kRegistryObject = 2;
constexpr std::uint32_t kCallbackObject = 3;
constexpr std::uint16_t kDisplaySync = 0;
constexpr std::uint16_t kDisplayGetRegistry = 1;
constexpr std::uint16_t kDisplayError = 0;
constexpr std::uint16_t kRegistryGlobal = 0;
constexpr std::uint16_t kCallbackDone = 0;
constexpr std::size_t kHeaderSize = 8;

std::uint32_t wordAt(const std::vector<char>& bytes, std::size_t offset) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

// The interface name of a wl_registry.global event's arguments (name, interface, version).
std::optional<std::string> globalInterface(const std::vector<char>& message) {
    const std::size_t stringAt = kHeaderSize + 4;
    if (message.size() < stringAt + 4) {
        return std::nullopt;
    }
    const std::uint32_t length = wordAt(message, stringAt);  // with its terminating NUL
    if (length == 0 || length > message.size() - stringAt - 4) {
        return std::nullopt;
    }
    return std::string(message.data() + stringAt + 4, length - 1);
}

bool sendAll(int fd, const std::uint32_t* words, std::size_t count) {
    const auto* bytes = reinterpret_cast<const char*>(words);
    std::size_t left = count * sizeof(std::uint32_t);
    while (left > 0) {
        const ssize_t sent = ::send(fd, bytes, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        left -= static_cast<std::size_t>(sent);
    }
    return true;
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

std::optional<std::vector<std::string>> waylandGlobals(const std::string& name, int timeoutMs) {
    const posix::UniqueFd fd = connectToWayland(name);
    if (!fd) {
        return std::nullopt;
    }
    // wl_display.get_registry(new id 2), then wl_display.sync(new id 3): the callback's "done"
    // comes after every global has been announced.
    const std::uint32_t requests[] = {
        kDisplayObject, (12U << 16) | kDisplayGetRegistry, kRegistryObject,
        kDisplayObject, (12U << 16) | kDisplaySync,        kCallbackObject,
    };
    if (!sendAll(fd.get(), requests, std::size(requests))) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> globals;
    std::vector<char> pending;
    char chunk[4096];
    while (true) {
        // Every whole message received so far.
        while (pending.size() >= kHeaderSize) {
            const std::uint32_t object = wordAt(pending, 0);
            const std::uint32_t sizeAndOpcode = wordAt(pending, 4);
            const std::size_t size = sizeAndOpcode >> 16;
            const auto opcode = static_cast<std::uint16_t>(sizeAndOpcode & 0xffffU);
            if (size < kHeaderSize || size % 4 != 0) {
                return std::nullopt;
            }
            if (pending.size() < size) {
                break;
            }
            const std::vector<char> message(pending.begin(),
                                            pending.begin() + static_cast<std::ptrdiff_t>(size));
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(size));
            if (object == kCallbackObject && opcode == kCallbackDone) {
                return globals;
            }
            if (object == kDisplayObject && opcode == kDisplayError) {
                return std::nullopt;
            }
            if (object == kRegistryObject && opcode == kRegistryGlobal) {
                auto interface = globalInterface(message);
                if (!interface) {
                    return std::nullopt;
                }
                globals.push_back(std::move(*interface));
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return std::nullopt;
        }
        pollfd readable{fd.get(), POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        const ssize_t received = ::recv(fd.get(), chunk, sizeof chunk, 0);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received <= 0) {
            return std::nullopt;
        }
        pending.insert(pending.end(), chunk, chunk + received);
    }
}

namespace {

constexpr const char* kNoToolkitFrames = "QT_WAYLAND_DISABLE_WINDOWDECORATION";

}  // namespace

WindowFrames leaveWindowFramesToCompositor() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!isSet(wayland) || (isSet(platform) && std::strstr(platform, "wayland") == nullptr)) {
        return WindowFrames::undecided;
    }
    if (const char* chosen = std::getenv(kNoToolkitFrames)) {
        // Read as Qt reads it: a whole number, anything else counts as 0.
        char* end = nullptr;
        const long off = std::strtol(chosen, &end, 10);
        const bool whole = end != chosen && *end == '\0';
        return whole && off != 0 ? WindowFrames::undecided : WindowFrames::toolkit;
    }
    const auto globals = waylandGlobals(wayland);
    if (!globals) {
        return WindowFrames::undecided;
    }
    if (std::find(globals->begin(), globals->end(), "zxdg_decoration_manager_v1") ==
        globals->end()) {
        return WindowFrames::toolkit;
    }
    ::setenv(kNoToolkitFrames, "1", 1);
    return WindowFrames::compositor;
}

void settleWindowFrameChoice() {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Qt reads the choice once, the first time window flags reach a Wayland window; one that
        // is created and never shown is enough.
        QWindow probe;
        probe.create();
        probe.setFlags(Qt::Tool);
    }
    ::unsetenv(kNoToolkitFrames);
}

}  // namespace wakecup::linux_backend
