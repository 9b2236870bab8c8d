// SPDX-License-Identifier: MIT
#include "platform/linux/system/Plasma5LidLever.h"

namespace wakecup::linux_backend {

Plasma5LidLever::Plasma5LidLever(std::filesystem::path recordFile,
                                 const std::filesystem::path& configDirectory, uid_t uid,
                                 std::filesystem::path root)
    : PowerDevilLidLever(std::move(recordFile), configDirectory / "powermanagementprofilesrc", uid,
                         5, std::move(root)) {}

std::filesystem::path Plasma5LidLever::defaultRecordFile() {
    return LidLeverRecord::defaultFile("powerdevil-lid");
}

std::vector<std::string> Plasma5LidLever::lidGroups(const KConfigText& config) const {
    // Each profile keeps its button settings in a group of its own; PowerDevil writes them all
    // when it first starts.
    static const std::string kButtons = "[HandleButtonEvents]";
    std::vector<std::string> groups;
    for (const auto& group : config.groups()) {
        if (group.size() > kButtons.size() &&
            group.compare(group.size() - kButtons.size(), kButtons.size(), kButtons) == 0) {
            groups.push_back(group);
        }
    }
    return groups;
}

}  // namespace wakecup::linux_backend
