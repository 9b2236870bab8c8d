// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace wakecup::platform {

// Tells the system a person is at the computer, which turns the displays on. Main thread.
class UserActivity {
  public:
    virtual ~UserActivity() = default;
    // False when nothing could be told; true may mean only that the request is on its way.
    virtual bool declareUserActivity(std::string_view reason) = 0;
};

}  // namespace wakecup::platform
