// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace wakecup::selectors {

// The controller's actions by name. The menu export and the status item's button carry these
// strings, so their values are part of the menu's contract.
inline constexpr const char* kToggleModeAvailability = "toggleModeAvailability:";
inline constexpr const char* kKeepAwakeForPreset = "keepAwakeForPreset:";
inline constexpr const char* kKeepAwakeIndefinitely = "keepAwakeIndefinitely";
inline constexpr const char* kStatusItemClicked = "statusItemClicked";
inline constexpr const char* kQuit = "quit";
inline constexpr const char* kCheckForUpdates = "checkForUpdates:";
inline constexpr const char* kScreenParametersChanged = "screenParametersChanged";
inline constexpr const char* kRefresh = "refresh";
inline constexpr const char* kCycleMode = "cycleMode";

inline constexpr std::array<std::string_view, 9> kAll{
    kToggleModeAvailability,
    kKeepAwakeForPreset,
    kKeepAwakeIndefinitely,
    kStatusItemClicked,
    kQuit,
    kCheckForUpdates,
    kScreenParametersChanged,
    kRefresh,
    kCycleMode,
};

constexpr bool isKnown(std::string_view selector) {
    return std::find(kAll.begin(), kAll.end(), selector) != kAll.end();
}

}  // namespace wakecup::selectors
