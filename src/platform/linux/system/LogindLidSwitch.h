// SPDX-License-Identifier: MIT
#pragma once

#include "platform/LidSwitch.h"

namespace wakecup::linux_backend {

// logind's lid settings in force (org.freedesktop.login1.Manager's HandleLidSwitch* properties)
// and who holds its "handle-lid-switch" lock in block mode (ListInhibitors). Needs no privilege.
class LogindLidSwitch final : public platform::LidSwitchState {
  public:
    std::optional<platform::LidSwitchActions> actions() override;
    std::optional<std::vector<platform::LidSwitchHolder>> holders() override;
};

}  // namespace wakecup::linux_backend
