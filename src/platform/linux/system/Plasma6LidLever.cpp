// SPDX-License-Identifier: MIT
#include "platform/linux/system/Plasma6LidLever.h"

namespace wakecup::linux_backend {

// Ties the PowerDevil lever to powerdevilrc, Plasma version 6 and a record name of its own;
// reading, changing and reloading the settings is left to the base class.
Plasma6LidLever::Plasma6LidLever(std::filesystem::path recordFile,
                                 const std::filesystem::path& configDirectory, uid_t uid,
                                 std::filesystem::path root)
    : PowerDevilLidLever(std::move(recordFile), configDirectory / "powerdevilrc", uid, 6,
                         std::move(root)) {}

std::filesystem::path Plasma6LidLever::defaultRecordFile() {
    return LidLeverRecord::defaultFile("powerdevil6-lid");
}

// The same three groups whatever the file holds, since a group still at its defaults may not be in
// it.
std::vector<std::string> Plasma6LidLever::lidGroups(const KConfigText& /*config*/) const {
    return {"[AC][SuspendAndShutdown]", "[Battery][SuspendAndShutdown]",
            "[LowBattery][SuspendAndShutdown]"};
}

}  // namespace wakecup::linux_backend
