// SPDX-License-Identifier: MIT
#include "platform/linux/system/LogindLidSwitch.h"

#include <cstdlib>
#include <string_view>

#include "platform/linux/Logging.h"
#include "platform/linux/system/HolderProcess.h"
#include "platform/linux/system/SdBus.h"

namespace wakecup::linux_backend {
namespace {

// Asks logind over the system bus what it does when the lid closes and which processes block it
// from doing so. Each query opens its own connection and keeps no state between calls, so the two
// can be made in any order. A failed call or an unreadable reply gives nullopt, which callers must
// keep apart from an empty list: that one means logind answered and nobody holds the lock.
constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

// Reads one string property of the manager object, or logs the failure and gives nullopt.
std::optional<std::string> stringProperty(sd_bus* bus, const char* name) {
    SdBusError error;
    char* value = nullptr;
    const int result =
        sd_bus_get_property_string(bus, kService, kPath, kManager, name, error.get(), &value);
    if (result < 0 || value == nullptr) {
        logDBusFailure(("logind property " + std::string(name)).c_str(), result, error.get()->name,
                       error.get()->message);
        return std::nullopt;
    }
    // sd-bus hands over an allocated string that the caller must free, so it is copied first.
    std::string text(value);
    std::free(value);
    return text;
}

// `what` is a colon-separated list of lock types.
bool locksLidSwitch(std::string_view what) {
    // Compares whole elements, so a longer name that merely contains the lock type does not match.
    // For "sleep:handle-lid-switch" the first element ends at 5, start becomes 6, and the second
    // runs to 23 and matches.
    std::size_t start = 0;
    while (start <= what.size()) {
        auto end = what.find(':', start);
        if (end == std::string_view::npos) {
            end = what.size();
        }
        if (what.substr(start, end - start) == "handle-lid-switch") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

std::optional<platform::LidSwitchActions> LogindLidSwitch::actions() {
    auto bus = openSystemBus();
    if (!bus) {
        return std::nullopt;
    }
    auto onBattery = stringProperty(bus.get(), "HandleLidSwitch");
    auto onExternalPower = stringProperty(bus.get(), "HandleLidSwitchExternalPower");
    auto docked = stringProperty(bus.get(), "HandleLidSwitchDocked");
    // The three values are given together or not at all; one missing property makes the whole
    // answer absent.
    if (!onBattery || !onExternalPower || !docked) {
        return std::nullopt;
    }
    return platform::LidSwitchActions{std::move(*onBattery), std::move(*onExternalPower),
                                      std::move(*docked)};
}

std::optional<std::vector<platform::LidSwitchHolder>> LogindLidSwitch::holders() {
    auto bus = openSystemBus();
    if (!bus) {
        return std::nullopt;
    }
    SdBusError error;
    sd_bus_message* raw = nullptr;
    if (const int result = sd_bus_call_method(bus.get(), kService, kPath, kManager,
                                              "ListInhibitors", error.get(), &raw, "");
        result < 0) {
        logDBusFailure("logind ListInhibitors", result, error.get()->name, error.get()->message);
        return std::nullopt;
    }
    SdBusMessage reply(raw);
    if (sd_bus_message_enter_container(reply.get(), 'a', "(ssssuu)") < 0) {
        return std::nullopt;
    }
    std::vector<platform::LidSwitchHolder> holders;
    for (;;) {
        // The strings read below point into the reply and belong to it, so they are not freed here
        // and must not be used after it is gone.
        const char* what = nullptr;
        const char* who = nullptr;
        const char* why = nullptr;
        const char* mode = nullptr;
        std::uint32_t uid = 0;
        std::uint32_t pid = 0;
        const int read =
            sd_bus_message_read(reply.get(), "(ssssuu)", &what, &who, &why, &mode, &uid, &pid);
        // A negative result is a decoding error, zero is the end of the array. On an error the
        // holders found so far are dropped, since a partial list would look complete.
        if (read < 0) {
            return std::nullopt;
        }
        if (read == 0) {
            break;
        }
        // Locks in delay mode only postpone logind's action, so they do not count as holding the
        // lid switch.
        if (locksLidSwitch(what) && std::string_view(mode) == "block") {
            holders.push_back({who, why, uid, pid, processProgram(pid)});
        }
    }
    return holders;
}

}  // namespace wakecup::linux_backend
