/*
 * Gives a test its own directory under the system's temporary path, fills and reads files in it,
 * and deletes the tree on destruction.
 */
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace wakecup::linux_backend::testing {

// A scratch directory removed with everything in it.
class TempDirectory {
  public:
    TempDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "wakecup-system-XXXXXX").string();
        // mkdtemp() replaces the X's in the buffer itself, so the pattern must be a writable
        // string.
        path_ = ::mkdtemp(pattern.data());
    }
    // A copy would delete the same directory a second time.
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    ~TempDirectory() {
        // Taking the error code keeps the destructor from throwing.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }

    // Writes `content` to `relative`, creating the directories above it.
    void write(const std::filesystem::path& relative, const std::string& content) const {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << content;
    }
    std::string read(const std::filesystem::path& relative) const {
        // A missing file reads as an empty string.
        std::ifstream in(path_ / relative);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::filesystem::path path_;
};

}  // namespace wakecup::linux_backend::testing
