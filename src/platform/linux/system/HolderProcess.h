// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace wakecup::linux_backend {

// The file name of process `pid`'s executable (its /proc link, which unlike its 15-character
// command name is not cut short); empty when it cannot be read, as for another user's process.
std::string processProgram(std::uint32_t pid, const std::filesystem::path& procRoot = "/proc");

// Whether process `pid` has a file mapped whose name contains `fragment`; absent when its map
// cannot be read.
std::optional<bool> processMaps(std::uint32_t pid, const std::string& fragment,
                                const std::filesystem::path& procRoot = "/proc");

}  // namespace wakecup::linux_backend
