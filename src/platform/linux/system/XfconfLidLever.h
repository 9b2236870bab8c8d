// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "platform/LidSwitch.h"

namespace wakecup::linux_backend {

// xfce4-power-manager holds logind's lid lock whenever it is set to handle the lid itself, and
// then acts on lid close as its per-user settings say (xfconf channel "xfce4-power-manager",
// lid-action-on-ac and lid-action-on-battery). This lever sets both to 0, which never sleeps
// (4.18: nothing but the display off; 4.20 and later: display off), and gives them back as they
// were, unset included. What it changed is written to `recordFile` first, so the next run gives
// it back after a crash, as the helper's restore does for logind.
class XfconfLidLever final : public platform::LidSwitchLever {
  public:
    XfconfLidLever(std::filesystem::path recordFile, uid_t uid);

    bool handles(const platform::LidSwitchHolder& holder) const override;
    bool engage() override;
    bool release() override;

    // "$XDG_STATE_HOME/wakecup/xfce4-power-manager-lid" (~/.local/state by default).
    static std::filesystem::path defaultRecordFile();

  private:
    std::filesystem::path recordFile_;
    uid_t uid_;
};

}  // namespace wakecup::linux_backend
