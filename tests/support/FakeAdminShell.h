// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/AdminShell.h"

namespace wakecup::testing {

// Records each command and answers with `result`, after running `onRun` if set.
class FakeAdminShell final : public platform::AdminShell {
  public:
    bool run(const std::vector<std::string>& command) override {
        commands.push_back(command);
        if (onRun) {
            onRun(command);
        }
        return result;
    }

    bool result = true;
    std::function<void(const std::vector<std::string>&)> onRun;
    std::vector<std::vector<std::string>> commands;
};

}  // namespace wakecup::testing
