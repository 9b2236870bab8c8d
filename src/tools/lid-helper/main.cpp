// SPDX-License-Identifier: MIT
// wakecup's helper for the lid and the displays.
//
//   wakecup-lid prevent         (root) closing the lid does nothing until this user's "restore"
//                               or the next boot
//   wakecup-lid restore         (root) takes this user's "prevent" back; closing the lid does
//                               what logind is configured to do once no other user prevents it
//   wakecup-lid sleep-displays  (user) turns the monitors off now
//
// Each user's sudoers rule lets them run the first two as root without a password, so the helper
// trusts nothing it inherits but SUDO_UID, which sudo sets itself: the environment is dropped,
// limits are lifted and every path is fixed. Exit status: 0 done, 1 failed (one line on standard
// error says why; nothing is left half-changed), 2 bad arguments.

#include <fcntl.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LidSwitch.h"
#include "platform/Process.h"
#include "platform/linux/x11/X11DisplayPower.h"
#include "platform/posix/SessionType.h"

namespace {

using wakecup::helper::Command;
namespace posix = wakecup::posix;

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;

// A fixed program with an argument vector and a fixed environment; true on exit status 0. A
// program still running after `timeout` is killed and counts as failed.
bool runFixed(const char* program, const std::vector<std::string>& arguments,
              std::chrono::milliseconds timeout) {
    return wakecup::platform::runProcess(program, arguments, std::chrono::duration<double>(timeout),
                                         wakecup::platform::fixedEnvironment())
        .succeeded();
}

const char* systemctl() {
    return access("/usr/bin/systemctl", X_OK) == 0 ? "/usr/bin/systemctl" : "/bin/systemctl";
}

std::optional<wakecup::helper::LidSettings> logindLidSettings(std::chrono::milliseconds timeout) {
    if (timeout.count() <= 0) {
        return std::nullopt;
    }
    sd_bus* raw = nullptr;
    if (sd_bus_open_system(&raw) < 0) {
        return std::nullopt;
    }
    Bus bus(raw);
    sd_bus_set_method_call_timeout(bus.get(), static_cast<std::uint64_t>(timeout.count()) * 1000);
    wakecup::helper::LidSettings settings;
    for (std::size_t i = 0; i < wakecup::helper::kLidKeys.size(); ++i) {
        const std::string key(wakecup::helper::kLidKeys[i]);
        sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
        char* value = nullptr;
        const int result = sd_bus_get_property_string(
            bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
            "org.freedesktop.login1.Manager", key.c_str(), &error, &value);
        sd_bus_error_free(&error);
        if (result < 0 || !value) {
            return std::nullopt;
        }
        settings[i] = value;
        std::free(value);
    }
    return settings;
}

bool mutterPowerSaveOff() {
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0) {
        return false;
    }
    Bus bus(raw);
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    const int result = sd_bus_set_property(
        bus.get(), "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
        "org.gnome.Mutter.DisplayConfig", "PowerSaveMode", &error, "i", 3);
    sd_bus_error_free(&error);
    return result >= 0;
}

// Leaves a small watcher behind that switches DPMS off again once the monitors wake, since the
// user had it off; the command itself returns at once.
void giveDpmsBackLater() {
    const pid_t child = fork();
    if (child != 0) {
        return;  // the parent, or no watcher when fork failed: DPMS then stays on
    }
    setsid();  // outlives the caller's process group and terminal
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    wakecup::x11::restoreDpmsOffOnceAwake();
    _exit(0);
}

int displaySleepNow() {
    auto sleepX11 = [] {
        const auto result = wakecup::x11::sleepDisplays();
        if (result == wakecup::x11::SleepResult::sleptWithDpmsSwitchedOn) {
            giveDpmsBackLater();
        }
        return result != wakecup::x11::SleepResult::failed;
    };
    const bool slept = posix::sessionTypeFromEnvironment() == posix::SessionType::wayland
                           ? (mutterPowerSaveOff() || sleepX11())
                           : (sleepX11() || mutterPowerSaveOff());
    if (!slept) {
        std::fputs("wakecup-lid: no way to turn the displays off in this session\n", stderr);
        return 1;
    }
    return 0;
}

// The user who asked through sudo; sudo sets SUDO_UID itself, so the caller cannot choose it.
// Root running the helper directly is user 0. Absent when the variable is malformed.
std::optional<uid_t> callingUser() {
    const char* text = std::getenv("SUDO_UID");
    if (!text) {
        return getuid();
    }
    const std::string_view digits(text);
    if (digits.empty() || digits.size() > 10 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const auto value = std::stoull(std::string(digits));
    if (value >= static_cast<unsigned long long>(static_cast<uid_t>(-1))) {
        return std::nullopt;
    }
    return static_cast<uid_t>(value);
}

int disableSleep(bool disable) {
    const auto caller = callingUser();
    // Nothing else inherited may steer a root process: no bus address, no locale, no path.
    clearenv();
    umask(022);  // the drop-in directory must be readable whatever umask sudo passed on
    wakecup::helper::liftFileSizeLimit();
    // Once started, the bounded work runs to its end, so no half-made change is left behind
    // when the caller gives up on it.
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) {
        std::signal(signal, SIG_IGN);
    }
    wakecup::helper::System system;
    system.root = "/";
    system.isRoot = geteuid() == 0;
    if (!caller) {
        std::fputs("wakecup-lid: SUDO_UID is not a user id\n", stderr);
        return 1;
    }
    system.caller = *caller;
    system.directoryOwner = 0;
    system.reloadLogind = [](std::chrono::milliseconds timeout) {
        return runFixed(systemctl(),
                        {"kill", "--kill-whom=main", "-s", "HUP", "systemd-logind.service"},
                        timeout);
    };
    system.currentLidSettings = logindLidSettings;
    system.pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    std::string error;
    const int status = wakecup::helper::runDisableSleep(disable, system, error);
    if (status != 0) {
        std::fprintf(stderr, "wakecup-lid: %s\n", error.c_str());
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto command = wakecup::helper::parseArguments(arguments);
    if (!command) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(wakecup::helper::kUsage.size()),
                     wakecup::helper::kUsage.data());
        return 2;
    }
    switch (*command) {
        case Command::disableSleep:
            return disableSleep(true);
        case Command::restoreSleep:
            return disableSleep(false);
        case Command::displaySleepNow:
            return displaySleepNow();
    }
    return 2;
}
