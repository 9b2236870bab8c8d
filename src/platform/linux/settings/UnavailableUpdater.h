// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Updater.h"

namespace wakecup::linux_backend {

// There is no software-update framework on Linux: updates come from the distribution's package
// manager. This updater never runs a check, so the menu's update command stays disabled.
class UnavailableUpdater final : public platform::Updater {
  public:
    void start() override {}
    bool canCheckForUpdates() const override { return false; }
    void checkForUpdates() override {}
};

}  // namespace wakecup::linux_backend
