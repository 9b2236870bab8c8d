// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/AdminShell.h"

namespace wakecup::testing {

// Records each script and answers with `result`, after running `onRun` if set.
class FakeAdminShell final : public platform::AdminShell {
  public:
    bool runScript(const std::string& script) override {
        scripts.push_back(script);
        if (onRun) {
            onRun(script);
        }
        return result;
    }

    bool result = true;
    std::function<void(const std::string&)> onRun;
    std::vector<std::string> scripts;
};

}  // namespace wakecup::testing
