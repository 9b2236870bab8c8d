// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

namespace wakecup::platform {

using DisplayID = std::uint32_t;
// 0 is success.
using DisplayError = std::int32_t;
inline constexpr DisplayError kDisplaySuccess = 0;
inline constexpr DisplayError kDisplayFailure = 1000;

// The most displays the system asks the list for.
inline constexpr std::uint32_t kMaxOnlineDisplays = 16;

// The displays that are connected and switched on.
class DisplayList {
  public:
    virtual ~DisplayList() = default;
    // Writes the identifiers of online displays into `displays` (at most its size) and their
    // number to `count`. Callers treat `count` as at most `displays.size()`.
    virtual DisplayError onlineDisplayList(std::span<DisplayID> displays, std::uint32_t& count) = 0;
    // True for the computer's own (built-in) panel.
    virtual bool isBuiltin(DisplayID display) = 0;
};

}  // namespace wakecup::platform
