// SPDX-License-Identifier: MIT
#include "platform/posix/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/posix/UniqueFd.h"

namespace wakecup::posix {
namespace {

// Enough fresh names that a clash with another writer's is no reason to give up.
constexpr int kNameAttempts = 100;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const auto written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool removeName(int directory, const std::string& name) {
    return ::unlinkat(directory, name.c_str(), 0) == 0 || errno == ENOENT;
}

// "<name>.XXXXXX" with six random letters, as mkstemp(3) makes them.
std::string freshName(const std::string& name) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // Unpredictable enough to avoid clashes; nothing depends on its secrecy.
        auto seed = static_cast<unsigned long long>(
                        std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    (static_cast<unsigned long long>(::getpid()) << 20);
        for (auto& byte : bytes) {
            byte = static_cast<unsigned char>(seed);
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string result = name + ".";
    for (const auto byte : bytes) {
        result += kLetters[byte % (sizeof kLetters - 1)];
    }
    return result;
}

// Creates a named temporary beside `name` and sets `temporary` to its name.
UniqueFd createNamed(int directory, const std::string& name, const AtomicWriteOptions& options,
                     std::string& temporary) {
    const bool fixed = !options.temporaryName.empty();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const auto candidate = fixed ? options.temporaryName : freshName(name);
        UniqueFd fd(::openat(directory, candidate.c_str(),
                             O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, options.mode));
        if (fd || fixed || errno != EEXIST) {
            if (fd) {
                temporary = candidate;
            }
            return fd;
        }
    }
    return {};
}

bool linkAs(int fd, int directory, const std::string& name) {
    if (::linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) {
        return true;
    }
    // Without the capability that AT_EMPTY_PATH needs, the /proc name of the descriptor does.
    const auto self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives the finished unnamed file `fd` a temporary name beside `name` and sets `temporary` to it.
bool nameUnnamed(int fd, int directory, const std::string& name, const AtomicWriteOptions& options,
                 std::string& temporary) {
    const bool fixed = !options.temporaryName.empty();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const auto candidate = fixed ? options.temporaryName : freshName(name);
        if (linkAs(fd, directory, candidate)) {
            temporary = candidate;
            return true;
        }
        if (fixed || errno != EEXIST) {
            return false;
        }
    }
    return false;
}

}  // namespace

std::error_code writeFileAtomically(int directory, const std::string& name,
                                    std::string_view contents, const AtomicWriteOptions& options) {
    if (name.empty() || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return lastError();
    }
    if (!options.temporaryName.empty() && !removeName(directory, options.temporaryName)) {
        return lastError();
    }
    // The name the file has before it takes `name`; only ever one we made.
    std::string temporary;
    UniqueFd fd(::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, options.mode));
    const bool unnamed = fd.valid();
    if (!fd && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, removed on every failure below.
        fd = createNamed(directory, name, options, temporary);
    }
    if (!fd) {
        return lastError();
    }
    const bool complete = ::fchmod(fd.get(), options.mode) == 0 && writeAll(fd.get(), contents) &&
                          ::fsync(fd.get()) == 0;
    const bool named =
        complete && (!unnamed || nameUnnamed(fd.get(), directory, name, options, temporary));
    const bool closed = fd.close();
    if (!complete || !named || !closed ||
        ::renameat(directory, temporary.c_str(), directory, name.c_str()) != 0) {
        const int cause = errno;
        if (!temporary.empty()) {
            removeName(directory, temporary);
        }
        errno = cause;
        return lastError();
    }
    if (::fsync(directory) != 0) {
        return lastError();
    }
    return {};
}

std::error_code writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                                    const AtomicWriteOptions& options) {
    const auto parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const UniqueFd directory(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) {
        return lastError();
    }
    return writeFileAtomically(directory.get(), path.filename().string(), contents, options);
}

}  // namespace wakecup::posix
