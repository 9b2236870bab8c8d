// SPDX-License-Identifier: MIT
#pragma once

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <vector>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace wakecup::testing {

// A fresh directory under the system's temporary directory, removed with everything in it. Its
// path is empty when it could not be made.
class ScratchDirectory {
  public:
    explicit ScratchDirectory(std::string_view label = "test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("wakecup-" + std::string(label) + "-XXXXXX"))
                .string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return path_ / relative;
    }

    // Writes `content` to `relative`, creating the directories above it; returns the file's path.
    std::filesystem::path write(const std::filesystem::path& relative,
                                const std::string& content) const {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        return file;
    }
    std::string read(const std::filesystem::path& relative) const {
        std::ifstream in(path_ / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::filesystem::path path_;
};

// The names of the entries in `directory`, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// While it lives, no file of this process may grow past `bytes` (a write past it fails with
// EFBIG instead of raising SIGXFSZ); the limit and the signal's handler are given back after.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        if (::getrlimit(RLIMIT_FSIZE, &saved_) == 0) {
            rlimit small = saved_;
            small.rlim_cur = bytes;
            active_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        }
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        if (active_) {
            ::setrlimit(RLIMIT_FSIZE, &saved_);
        }
        std::signal(SIGXFSZ, previousHandler_);
    }

    bool active() const { return active_; }

  private:
    void (*previousHandler_)(int);
    rlimit saved_{};
    bool active_ = false;
};

}  // namespace wakecup::testing
