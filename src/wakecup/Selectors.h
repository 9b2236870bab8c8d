// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace wakecup::selectors {

// The menu items' actions by name. The menu export carries these strings, so their values are
// part of the menu's contract. The controller maps each to one of its commands in one place.
inline constexpr const char* kToggleModeAvailability = "toggleModeAvailability:";
inline constexpr const char* kKeepAwakeForPreset = "keepAwakeForPreset:";
inline constexpr const char* kKeepAwakeIndefinitely = "keepAwakeIndefinitely";
inline constexpr const char* kQuit = "quit";
inline constexpr const char* kCheckForUpdates = "checkForUpdates:";
// The item that does what a click does, for trays whose menu takes the click.
inline constexpr const char* kCycleMode = "cycleMode";

inline constexpr std::array<std::string_view, 6> kAll{
    kToggleModeAvailability, kKeepAwakeForPreset, kKeepAwakeIndefinitely, kQuit,
    kCheckForUpdates,        kCycleMode,
};

constexpr bool isKnown(std::string_view selector) {
    return std::find(kAll.begin(), kAll.end(), selector) != kAll.end();
}

}  // namespace wakecup::selectors
