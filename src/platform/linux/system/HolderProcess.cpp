// SPDX-License-Identifier: MIT
#include "platform/linux/system/HolderProcess.h"

#include <unistd.h>

#include <array>

#include "platform/linux/SmallFile.h"

namespace wakecup::linux_backend {

// Answers two questions about a running process from its proc directory: which executable it runs
// and whether its memory map mentions a given text. The functions keep no state, and tests can
// point them at another root. Pid 0 stands for no process and gives the unreadable result.
std::string processProgram(std::uint32_t pid, const std::filesystem::path& procRoot) {
    if (pid == 0) {
        return {};
    }
    const auto link = procRoot / std::to_string(pid) / "exe";
    std::array<char, 4096> target{};
    const auto length = ::readlink(link.c_str(), target.data(), target.size() - 1);
    if (length <= 0) {
        return {};
    }
    // readlink adds no terminator, so the returned length sets the string's end.
    std::string path(target.data(), static_cast<std::size_t>(length));
    // An executable replaced by an upgrade while it runs.
    constexpr std::string_view kDeleted = " (deleted)";
    // For example "/usr/bin/csd-power (deleted)" loses its last 10 characters and yields
    // "csd-power".
    if (path.size() > kDeleted.size() &&
        path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        path.resize(path.size() - kDeleted.size());
    }
    return std::filesystem::path(path).filename().string();
}

std::optional<bool> processMaps(std::uint32_t pid, const std::string& fragment,
                                const std::filesystem::path& procRoot) {
    if (pid == 0) {
        return std::nullopt;
    }
    // A desktop daemon's map is some hundreds of kilobytes.
    constexpr std::size_t kMapsLimit = std::size_t{8} << 20;
    const auto maps = readSmallFile(procRoot / std::to_string(pid) / "maps", kMapsLimit);
    // An empty map counts as unreadable, so false is returned only after real text was searched.
    if (maps.status != SmallFile::Status::read || maps.text.empty()) {
        return std::nullopt;
    }
    return maps.text.find(fragment) != std::string::npos;
}

}  // namespace wakecup::linux_backend
