// SPDX-License-Identifier: MIT
#include "platform/linux/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/UniqueFd.h"

namespace wakecup::linux_backend {
namespace {

using posix::UniqueFd;

// Applied twice by readSmallFile, first to what the name points at and then to the opened
// descriptor, so both checks follow the same rule. The limit is inclusive: a file of exactly
// `limit` bytes is still read.
SmallFile::Status classify(const struct stat& info, std::size_t limit) {
    if (!S_ISREG(info.st_mode)) {
        return SmallFile::Status::unusable;
    }
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > limit) {
        return SmallFile::Status::tooLarge;
    }
    return SmallFile::Status::read;
}

}  // namespace

SmallFile readSmallFile(const std::filesystem::path& path, std::size_t limit) {
    SmallFile result;
    struct stat info{};
    // Look before opening: opening a device can have effects of its own.
    if (::stat(path.c_str(), &info) != 0) {
        // Only ENOENT counts as missing; a failure such as a denied directory is unusable, so
        // callers can tell "nothing there" from "cannot tell".
        result.status = errno == ENOENT ? SmallFile::Status::missing : SmallFile::Status::unusable;
        return result;
    }
    result.status = classify(info, limit);
    if (result.status != SmallFile::Status::read) {
        return result;
    }
    // From here on, an early return reports unusable unless it sets another status.
    result.status = SmallFile::Status::unusable;
    // O_NONBLOCK keeps the open from hanging if a FIFO took the name after stat(), and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT) {
            result.status = SmallFile::Status::missing;
        }
        return result;
    }
    // The name may have been swapped for something else since stat().
    if (::fstat(fd.get(), &info) != 0) {
        return result;
    }
    if (const auto status = classify(info, limit); status != SmallFile::Status::read) {
        result.status = status;
        return result;
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return result;
        }
        if (n == 0) {
            break;
        }
        // text.size() never exceeds `limit`, so the subtraction cannot wrap. With a limit of 10
        // and 8 bytes held, a chunk of 3 exceeds the remaining 2.
        if (static_cast<std::size_t>(n) > limit - text.size()) {
            result.status = SmallFile::Status::tooLarge;  // grew while we read
            return result;
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    // Handed over only after end of file, so `text` stays empty for every status but read.
    result.text = std::move(text);
    result.status = SmallFile::Status::read;
    return result;
}

}  // namespace wakecup::linux_backend
