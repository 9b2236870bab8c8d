// SPDX-License-Identifier: MIT
#include "platform/linux/system/XfconfLidLever.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/linux/Logging.h"
#include "platform/linux/system/SdBus.h"

namespace wakecup::linux_backend {
namespace {

constexpr const char* kService = "org.xfce.Xfconf";
constexpr const char* kPath = "/org/xfce/Xfconf";
constexpr const char* kInterface = "org.xfce.Xfconf";
constexpr const char* kChannel = "xfce4-power-manager";
constexpr const char* kProperties[] = {"/xfce4-power-manager/lid-action-on-ac",
                                       "/xfce4-power-manager/lid-action-on-battery"};
constexpr std::uint32_t kNeverSleep = 0;

// One property as it was: its xfconf type ('u' or 'i') and value, or unset.
struct Saved {
    std::string property;
    char type = 0;  // 0: unset
    std::int64_t value = 0;
};

// The property's value, unset (type 0), or absent when xfconf could not tell.
std::optional<Saved> readProperty(sd_bus* bus, const char* property) {
    SdBusError error;
    sd_bus_message* raw = nullptr;
    if (const int result = sd_bus_call_method(bus, kService, kPath, kInterface, "GetProperty",
                                              error.get(), &raw, "ss", kChannel, property);
        result < 0) {
        const char* name = error.get()->name;
        if (name != nullptr && std::string(name) == "org.xfce.Xfconf.Error.PropertyNotFound") {
            return Saved{property, 0, 0};
        }
        logDBusFailure("xfconf GetProperty", result, error.get()->name, error.get()->message);
        return std::nullopt;
    }
    SdBusMessage reply(raw);
    char type = 0;
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(reply.get(), &type, &contents) < 0 || type != 'v' ||
        contents == nullptr) {
        return std::nullopt;
    }
    const std::string signature(contents);
    if (signature == "u") {
        std::uint32_t value = 0;
        if (sd_bus_message_read(reply.get(), "v", "u", &value) < 0) {
            return std::nullopt;
        }
        return Saved{property, 'u', value};
    }
    if (signature == "i") {
        std::int32_t value = 0;
        if (sd_bus_message_read(reply.get(), "v", "i", &value) < 0) {
            return std::nullopt;
        }
        return Saved{property, 'i', value};
    }
    return std::nullopt;  // not a lid action we understand: leave it alone
}

bool setProperty(sd_bus* bus, const std::string& property, char type, std::int64_t value) {
    SdBusError error;
    const int result =
        type == 'i' ? sd_bus_call_method(bus, kService, kPath, kInterface, "SetProperty",
                                         error.get(), nullptr, "ssv", kChannel, property.c_str(),
                                         "i", static_cast<std::int32_t>(value))
                    : sd_bus_call_method(bus, kService, kPath, kInterface, "SetProperty",
                                         error.get(), nullptr, "ssv", kChannel, property.c_str(),
                                         "u", static_cast<std::uint32_t>(value));
    if (result < 0) {
        logDBusFailure("xfconf SetProperty", result, error.get()->name, error.get()->message);
    }
    return result >= 0;
}

bool resetProperty(sd_bus* bus, const std::string& property) {
    SdBusError error;
    const int result =
        sd_bus_call_method(bus, kService, kPath, kInterface, "ResetProperty", error.get(), nullptr,
                           "ssb", kChannel, property.c_str(), 0);
    if (result < 0) {
        logDBusFailure("xfconf ResetProperty", result, error.get()->name, error.get()->message);
    }
    return result >= 0;
}

std::optional<std::vector<Saved>> readRecord(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    std::vector<Saved> saved;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Saved entry;
        std::string type;
        if (!(fields >> entry.property >> type)) {
            continue;
        }
        if (type == "unset") {
            entry.type = 0;
        } else if ((type == "u" || type == "i") && (fields >> entry.value)) {
            entry.type = type[0];
        } else {
            continue;  // a damaged line gives back nothing rather than something wrong
        }
        saved.push_back(std::move(entry));
    }
    return saved;
}

bool writeRecord(const std::filesystem::path& file, const std::vector<Saved>& saved) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    const auto temporary = file.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& entry : saved) {
            out << entry.property << ' ';
            if (entry.type == 0) {
                out << "unset\n";
            } else {
                out << entry.type << ' ' << entry.value << '\n';
            }
        }
        out.flush();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, file, error);
    return !error;
}

}  // namespace

XfconfLidLever::XfconfLidLever(std::filesystem::path recordFile, uid_t uid)
    : recordFile_(std::move(recordFile)), uid_(uid) {}

std::filesystem::path XfconfLidLever::defaultRecordFile() {
    std::filesystem::path base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = std::filesystem::path(home) / ".local" / "state";
    } else {
        base = "/tmp";
    }
    return base / "wakecup" / "xfce4-power-manager-lid";
}

bool XfconfLidLever::handles(const platform::LidSwitchHolder& holder) const {
    // Only our own session's power manager reads our xfconf settings.
    return holder.who == "xfce4-power-manager" && holder.uid == uid_;
}

bool XfconfLidLever::engage() {
    auto bus = openSessionBus();
    if (!bus) {
        return false;
    }
    // A record left by an earlier run still holds the user's own values: keep it.
    std::vector<Saved> saved;
    if (auto earlier = readRecord(recordFile_)) {
        saved = std::move(*earlier);
    } else {
        for (const char* property : kProperties) {
            auto current = readProperty(bus.get(), property);
            if (!current) {
                return false;
            }
            saved.push_back(std::move(*current));
        }
        if (!writeRecord(recordFile_, saved)) {
            return false;
        }
    }
    for (const auto& entry : saved) {
        if (!setProperty(bus.get(), entry.property, entry.type == 'i' ? 'i' : 'u', kNeverSleep)) {
            release();
            return false;
        }
    }
    return true;
}

bool XfconfLidLever::release() {
    auto saved = readRecord(recordFile_);
    if (!saved) {
        return true;
    }
    auto bus = openSessionBus();
    if (!bus) {
        return false;
    }
    bool ok = true;
    for (const auto& entry : *saved) {
        ok = (entry.type == 0 ? resetProperty(bus.get(), entry.property)
                              : setProperty(bus.get(), entry.property, entry.type, entry.value)) &&
             ok;
    }
    if (ok) {
        std::error_code error;
        std::filesystem::remove(recordFile_, error);
    }
    return ok;
}

}  // namespace wakecup::linux_backend
