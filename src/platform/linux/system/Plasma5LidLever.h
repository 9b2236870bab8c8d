// SPDX-License-Identifier: MIT
#pragma once

#include "platform/linux/system/PowerDevilLidLever.h"

namespace wakecup::linux_backend {

// Plasma 5's PowerDevil: "lidAction" in every profile's button group of powermanagementprofilesrc
// ([AC], [Battery], [LowBattery], and activities with settings of their own).
class Plasma5LidLever final : public PowerDevilLidLever {
  public:
    // `root` is where /proc and /usr are.
    Plasma5LidLever(std::filesystem::path recordFile, const std::filesystem::path& configDirectory,
                    uid_t uid, std::filesystem::path root = "/");

    // "$XDG_STATE_HOME/wakecup/powerdevil-lid".
    static std::filesystem::path defaultRecordFile();

  protected:
    std::vector<std::string> lidGroups(const KConfigText& config) const override;
    const char* lidKey() const override { return "lidAction"; }
};

}  // namespace wakecup::linux_backend
