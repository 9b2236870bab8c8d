// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "platform/DisplayList.h"

namespace wakecup::testing {

// Online displays set by the test; `builtIn` names the built-in ones. Records which displays
// were asked about.
class FakeDisplayList final : public platform::DisplayList {
  public:
    platform::DisplayError onlineDisplayList(std::span<platform::DisplayID> displays,
                                             std::uint32_t& count) override {
        ++listRequests;
        if (status != platform::kDisplaySuccess) {
            return status;
        }
        const auto written = std::min(displays.size(), online.size());
        std::copy_n(online.begin(), written, displays.begin());
        count = reportedCount ? *reportedCount : static_cast<std::uint32_t>(written);
        return platform::kDisplaySuccess;
    }
    bool isBuiltin(platform::DisplayID display) override {
        builtinQueries.push_back(display);
        return builtIn.count(display) != 0;
    }

    platform::DisplayError status = platform::kDisplaySuccess;
    std::vector<platform::DisplayID> online;
    std::set<platform::DisplayID> builtIn;
    // Overrides the count reported, e.g. a platform that reports more than it wrote.
    std::optional<std::uint32_t> reportedCount;
    int listRequests = 0;
    std::vector<platform::DisplayID> builtinQueries;
};

}  // namespace wakecup::testing
