// SPDX-License-Identifier: MIT
#include "platform/linux/system/SysfsDisplayList.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>

namespace wakecup::linux_backend {
namespace {

// Lists the active displays by scanning the DRM directory afresh on each call: entry names are
// parsed into connector types, the status and enabled attributes filter them, and the sorted names
// become numeric identifiers. Two maps tie names and identifiers together, so isBuiltin() can
// answer only for identifiers that an earlier listing handed out.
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

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

}  // namespace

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
    // A device entry such as card0 has no dash and card0-eDP has only one; both are rejected, as
    // is a name without digits after "card" or after the last dash.
    if (firstDash == std::string_view::npos || lastDash == firstDash ||
        !allDigits(name.substr(4, firstDash - 4)) || !allDigits(name.substr(lastDash + 1))) {
        return {};
    }
    // In card1-HDMI-A-2 the outer dashes sit at 5 and 12, so the six characters from 6 give
    // HDMI-A.
    return std::string(name.substr(firstDash + 1, lastDash - firstDash - 1));
}

bool SysfsDisplayList::isBuiltinType(const std::string& type) {
    return type == "eDP" || type == "LVDS" || type == "DSI" || type == "DPI";
}

platform::DisplayID SysfsDisplayList::identifierOf(const std::string& entryName) {
    // Numbers start at 1 and the map never shrinks, so a connector that vanishes and returns keeps
    // its number and no number is used twice.
    auto [it, inserted] = identifiers_.try_emplace(
        entryName, static_cast<platform::DisplayID>(identifiers_.size() + 1));
    if (inserted) {
        names_.emplace(it->second, entryName);
    }
    return it->second;
}

platform::DisplayError SysfsDisplayList::onlineDisplayList(std::span<platform::DisplayID> displays,
                                                           std::uint32_t& count) {
    count = 0;
    std::error_code error;
    std::filesystem::directory_iterator entries(drmDirectory_, error);
    if (error) {
        return platform::kDisplayFailure;
    }
    std::vector<std::string> online;
    for (const auto& entry : entries) {
        const auto name = entry.path().filename().string();
        const auto type = connectorType(name);
        if (type.empty() || type == "Writeback") {
            continue;
        }
        const auto status = readAttribute(entry.path() / "status");
        const auto enabled = readAttribute(entry.path() / "enabled");
        // A status such as "unknown" passes if the connector is enabled; a missing status or
        // enabled attribute excludes it.
        if (!status || *status == "disconnected" || enabled != "enabled") {
            continue;
        }
        online.push_back(name);
    }
    // Directory order is unspecified; sorting makes the output order, and the numbering of
    // connectors first seen together, repeatable.
    std::sort(online.begin(), online.end());
    for (const auto& name : online) {
        // A full buffer ends the list early and still reports success; connectors past the cut get
        // no identifier in this call.
        if (count == displays.size()) {
            break;
        }
        displays[count++] = identifierOf(name);
    }
    return platform::kDisplaySuccess;
}

bool SysfsDisplayList::isBuiltin(platform::DisplayID display) {
    const auto it = names_.find(display);
    return it != names_.end() && isBuiltinType(connectorType(it->second));
}

}  // namespace wakecup::linux_backend
