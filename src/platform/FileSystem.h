// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace wakecup::platform {

struct FileAttributes {
    std::uint32_t ownerId = 0;
    std::uint32_t groupId = 0;
    // Permission bits including set-id and sticky bits (mode & 07777).
    std::uint32_t permissions = 0;
    bool isDirectory = false;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // Attributes of the item itself (a symbolic link is not followed). Any error reads as absent.
    virtual std::optional<FileAttributes> attributesOfItem(const std::string& path) const = 0;
    bool fileExists(const std::string& path) const { return attributesOfItem(path).has_value(); }
};

// The real file system through lstat(2).
class PosixFileSystem final : public FileSystem {
  public:
    std::optional<FileAttributes> attributesOfItem(const std::string& path) const override;
};

// The short name of the user running the process; empty when it cannot be found.
std::string currentUserName();
// The real user id of the process.
std::uint32_t currentUserId();

}  // namespace wakecup::platform
