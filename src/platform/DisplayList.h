// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wakecup::platform {

// A display that is connected and switched on.
struct OnlineDisplay {
    // The system's name for it, for logs (a connector such as "card0-HDMI-A-1").
    std::string name;
    // The computer's own panel.
    bool builtIn = false;
};

// The displays that are connected and switched on.
class DisplayList {
  public:
    virtual ~DisplayList() = default;
    // In a stable order; absent when the system cannot tell.
    virtual std::optional<std::vector<OnlineDisplay>> onlineDisplays() = 0;
};

}  // namespace wakecup::platform
