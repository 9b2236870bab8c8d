// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include "platform/StatusBar.h"

namespace wakecup::linux_backend {

// The running Qt application as the platform sees it: the end of the run loop.
class QtApplication final : public platform::Application {
  public:
    // `terminateHandler` ends the run loop; by default it asks the Qt application to exit with 0.
    explicit QtApplication(std::function<void()> terminateHandler = {});

    void terminate() override;

  private:
    std::function<void()> terminateHandler_;
};

}  // namespace wakecup::linux_backend
