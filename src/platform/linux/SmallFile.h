// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace wakecup::linux_backend {

// Settings-sized files: far more than any real one needs, far less than hurts to hold.
inline constexpr std::size_t kSmallFileLimit = std::size_t{1} << 20;

struct SmallFile {
    enum class Status {
        read,      // `text` holds the whole file
        missing,   // nothing there (also a link to nothing)
        tooLarge,  // a regular file over the limit
        unusable   // there, but not a regular file we can read
    };
    Status status = Status::missing;
    std::string text;
};

// Reads `path`, following links, only when it is a regular file of at most `limit` bytes. Never
// blocks on a FIFO or device and never reads more than `limit` + 1 bytes, even when the file
// grows meanwhile.
SmallFile readSmallFile(const std::filesystem::path& path, std::size_t limit = kSmallFileLimit);

}  // namespace wakecup::linux_backend
