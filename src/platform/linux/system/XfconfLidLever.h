// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "platform/linux/system/RecordedLidLever.h"
#include "platform/linux/system/SdBus.h"

namespace wakecup::linux_backend {

// xfce4-power-manager holds logind's lid lock whenever it is set to handle the lid itself, and
// then acts on lid close as its per-user settings say (xfconf channel "xfce4-power-manager",
// lid-action-on-ac and lid-action-on-battery). This lever sets both to 0, which never sleeps
// (4.18: nothing but the display off; 4.20 and later: display off), and gives them back as they
// were, unset included.
class XfconfLidLever final : public RecordedLidLever {
  public:
    XfconfLidLever(std::filesystem::path recordFile, uid_t uid);

    bool handles(const platform::LidSwitchHolder& holder) const override;
    std::string desktop() const override { return "Xfce's power manager"; }

    // "$XDG_STATE_HOME/wakecup/xfce4-power-manager-lid" (~/.local/state by default).
    static std::filesystem::path defaultRecordFile();

  protected:
    std::optional<std::vector<Target>> targets() override;
    Value read(const std::string& location) override;
    bool write(const std::string& location, const std::optional<std::string>& value) override;
    bool fits(const LeverSetting& setting) override;
    bool begin() override;
    void end() override;

  private:
    uid_t uid_;
    SdBus bus_;
};

}  // namespace wakecup::linux_backend
