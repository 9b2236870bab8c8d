// SPDX-License-Identifier: MIT
#include "platform/FileSystem.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace wakecup::platform {

// Answers questions about files and the current user with POSIX calls, reporting failure as an
// empty result. A symbolic link is described itself, not its target, and the mode keeps the set-ID
// and sticky bits.
std::optional<FileAttributes> PosixFileSystem::attributesOfItem(const std::string& path) const {
    struct stat info{};
    if (path.empty() || lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileAttributes{static_cast<std::uint32_t>(info.st_uid),
                          static_cast<std::uint32_t>(info.st_gid),
                          static_cast<std::uint32_t>(info.st_mode & 07777), S_ISDIR(info.st_mode)};
}

std::string currentUserName() {
    // sysconf() gives -1 when there is no fixed limit.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry{};
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_name == nullptr) {
        return {};
    }
    // The name points into `buffer`, so it is copied into the returned string.
    return found->pw_name;
}

std::uint32_t currentUserId() {
    return static_cast<std::uint32_t>(getuid());
}

}  // namespace wakecup::platform
