// SPDX-License-Identifier: MIT
#include "platform/linux/system/SysfsDisplayList.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>

namespace wakecup::linux_backend {
namespace {

// Lists the displays in use from the kernel's connector entries in sysfs. onlineDisplays() walks
// the directory, uses connectorType() to drop entries that are not connectors, reads each
// remaining entry's state through readAttribute() and marks built-in panels. Only the directory
// path is kept, so each call reads the current state. An attribute that cannot be read is absent,
// while an empty one is an empty string.
std::optional<std::string> readAttribute(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    std::string value;
    std::getline(in, value);
    if (in.bad()) {
        return std::nullopt;
    }
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) {
        value.pop_back();
    }
    return value;
}

// Empty text is refused explicitly, since all_of would accept it; "card-eDP-1" fails here for want
// of a card number.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

}  // namespace

// The appended part has no leading slash, because an absolute right-hand path would replace
// `root`.
SysfsDisplayList::SysfsDisplayList(const std::string& root)
    : drmDirectory_((std::filesystem::path(root) / "sys/class/drm").string()) {}

std::string SysfsDisplayList::connectorType(const std::string& entryName) {
    // card<N>-<type>-<index>; the type itself may hold dashes (HDMI-A, DVI-I).
    std::string_view name = entryName;
    if (!name.starts_with("card")) {
        return {};
    }
    const auto firstDash = name.find('-');
    const auto lastDash = name.rfind('-');
    // For "card0-HDMI-A-1" the dashes used are at 5 and 12, leaving "0", "HDMI-A" and "1". A plain
    // "card0" has no dash and must be caught before the substr() arithmetic.
    if (firstDash == std::string_view::npos || lastDash == firstDash ||
        !allDigits(name.substr(4, firstDash - 4)) || !allDigits(name.substr(lastDash + 1))) {
        return {};
    }
    return std::string(name.substr(firstDash + 1, lastDash - firstDash - 1));
}

bool SysfsDisplayList::isBuiltinType(const std::string& type) {
    return type == "eDP" || type == "LVDS" || type == "DSI" || type == "DPI";
}

std::optional<std::vector<platform::OnlineDisplay>> SysfsDisplayList::onlineDisplays() {
    std::error_code error;
    std::filesystem::directory_iterator entries(drmDirectory_, error);
    if (error) {
        return std::nullopt;
    }
    std::vector<platform::OnlineDisplay> online;
    for (const auto& entry : entries) {
        const auto name = entry.path().filename().string();
        const auto type = connectorType(name);
        if (type.empty() || type == "Writeback") {
            continue;
        }
        const auto status = readAttribute(entry.path() / "status");
        const auto enabled = readAttribute(entry.path() / "enabled");
        // An unreadable `enabled` compares unequal and skips the connector, whereas a status such
        // as "unknown" passes.
        if (!status || *status == "disconnected" || enabled != "enabled") {
            continue;
        }
        online.push_back({name, isBuiltinType(type)});
    }
    // Directory order is unspecified, so sorting keeps results comparable between calls. It is
    // plain text order: "card0-DP-10" comes before "card0-DP-2".
    std::sort(online.begin(), online.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return online;
}

}  // namespace wakecup::linux_backend
