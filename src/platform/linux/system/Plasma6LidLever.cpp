// SPDX-License-Identifier: MIT
#include "platform/linux/system/Plasma6LidLever.h"

#include <sys/stat.h>

namespace wakecup::linux_backend {

Plasma6LidLever::Plasma6LidLever(std::filesystem::path recordFile,
                                 const std::filesystem::path& configDirectory, uid_t uid)
    : PowerDevilLidLever(std::move(recordFile), configDirectory / "powerdevilrc", uid, 6) {}

std::filesystem::path Plasma6LidLever::defaultRecordFile() {
    return LidLeverRecord::defaultFile("powerdevil6-lid");
}

std::vector<std::string> Plasma6LidLever::lidGroups(const KConfigText& /*config*/) const {
    return {"[AC][SuspendAndShutdown]", "[Battery][SuspendAndShutdown]",
            "[LowBattery][SuspendAndShutdown]"};
}

bool Plasma6LidLever::fileInUse() const {
    // Plasma 6 may have no file of its own yet; Plasma 5's profiles file says it is Plasma 5.
    struct stat info{};
    return ::stat((configFile().parent_path() / "powermanagementprofilesrc").c_str(), &info) != 0;
}

}  // namespace wakecup::linux_backend
