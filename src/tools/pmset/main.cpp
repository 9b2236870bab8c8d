// wakecup's helper for the lid and the displays.
//
//   pmset -a disablesleep 1   (root) closing the lid does nothing until "0" or the next boot
//   pmset -a disablesleep 0   (root) closing the lid does what logind is configured to do
//   pmset displaysleepnow     (user) turns the monitors off now
//
// The sudoers rule lets one user run the first two as root without a password, so the helper
// trusts nothing it inherits: the environment is dropped and every path is fixed.

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LidSwitch.h"
#include "platform/linux/system/X11DisplayPower.h"

namespace {

using wakecup::helper::Command;

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;

// Runs a fixed program with an argument vector and a fixed environment; true on exit status 0.
bool runFixed(const char* program, std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), program);
    arguments.push_back(nullptr);
    const char* environment[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, const_cast<char* const*>(arguments.data()),
                    const_cast<char* const*>(environment)) != 0) {
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* systemctl() {
    return access("/usr/bin/systemctl", X_OK) == 0 ? "/usr/bin/systemctl" : "/bin/systemctl";
}

std::optional<std::string> logindLidSwitchAction() {
    sd_bus* raw = nullptr;
    if (sd_bus_open_system(&raw) < 0) {
        return std::nullopt;
    }
    Bus bus(raw);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char* value = nullptr;
    const int result = sd_bus_get_property_string(
        bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
        "org.freedesktop.login1.Manager", "HandleLidSwitch", &error, &value);
    sd_bus_error_free(&error);
    if (result < 0 || !value) {
        return std::nullopt;
    }
    std::string action(value);
    std::free(value);
    return action;
}

bool mutterPowerSaveOff() {
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0) {
        return false;
    }
    Bus bus(raw);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result = sd_bus_set_property(
        bus.get(), "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
        "org.gnome.Mutter.DisplayConfig", "PowerSaveMode", &error, "i", 3);
    sd_bus_error_free(&error);
    return result >= 0;
}

bool isWayland() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (display && *display) || (type && std::string(type) == "wayland");
}

int displaySleepNow() {
    const bool slept = isWayland() ? (mutterPowerSaveOff() || wakecup::x11::setDisplayPower(false))
                                   : (wakecup::x11::setDisplayPower(false) || mutterPowerSaveOff());
    if (!slept) {
        std::fputs("pmset: no way to turn the displays off in this session\n", stderr);
        return 1;
    }
    return 0;
}

int disableSleep(bool disable) {
    // Nothing inherited may steer a root process: no bus address, no locale, no path.
    clearenv();
    umask(022);  // the drop-in directory must be readable whatever umask sudo passed on
    wakecup::helper::System system;
    system.root = "/";
    system.isRoot = geteuid() == 0;
    if (!system.isRoot) {
        std::fputs("pmset: disablesleep must run as root\n", stderr);
        return 1;
    }
    system.reloadLogind = [] {
        return runFixed(systemctl(),
                        {"kill", "--kill-whom=main", "-s", "HUP", "systemd-logind.service"});
    };
    system.currentLidSwitchAction = logindLidSwitchAction;
    system.pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    const int status = wakecup::helper::runDisableSleep(disable, system);
    if (status != 0) {
        std::fputs("pmset: logind did not take the lid setting\n", stderr);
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
