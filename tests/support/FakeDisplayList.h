// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <vector>

#include "platform/DisplayList.h"

namespace wakecup::testing {

// The online displays the test sets; absent makes the list fail. Counts the requests.
class FakeDisplayList final : public platform::DisplayList {
  public:
    std::optional<std::vector<platform::OnlineDisplay>> onlineDisplays() override {
        ++listRequests;
        return online;
    }

    std::optional<std::vector<platform::OnlineDisplay>> online =
        std::vector<platform::OnlineDisplay>{};
    int listRequests = 0;
};

}  // namespace wakecup::testing
