// SPDX-License-Identifier: MIT
#pragma once

#include "platform/linux/system/PowerDevilLidLever.h"

namespace wakecup::linux_backend {

// Plasma 6's PowerDevil: "LidAction" under [AC|Battery|LowBattery][SuspendAndShutdown] of
// powerdevilrc. Defaults are not written to the file, so groups and keys may be added; an added
// key is removed again on give back.
class Plasma6LidLever final : public PowerDevilLidLever {
  public:
    // `root` is where /proc and /usr are.
    Plasma6LidLever(std::filesystem::path recordFile, const std::filesystem::path& configDirectory,
                    uid_t uid, std::filesystem::path root = "/");

    // "$XDG_STATE_HOME/wakecup/powerdevil6-lid".
    static std::filesystem::path defaultRecordFile();

  protected:
    std::vector<std::string> lidGroups(const KConfigText& config) const override;
    const char* lidKey() const override { return "LidAction"; }
};

}  // namespace wakecup::linux_backend
