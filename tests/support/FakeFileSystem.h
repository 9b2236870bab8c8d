// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace wakecup::testing {

// A file system of attribute records keyed by path; records every lookup.
class FakeFileSystem final : public platform::FileSystem {
  public:
    // The path is recorded before the search, so failed lookups show up too. Paths are compared as
    // exact strings: "/a" and "/a/" are different entries, and an unknown one gives nullopt.
    std::optional<platform::FileAttributes> attributesOfItem(
        const std::string& path) const override {
        lookups.push_back(path);
        auto it = items.find(path);
        return it == items.end() ? std::nullopt : std::optional(it->second);
    }

    // Adding a path again replaces its record, and parent directories are not created; a test adds
    // each one it needs.
    void addFile(const std::string& path, std::uint32_t owner, std::uint32_t group,
                 std::uint32_t permissions) {
        items[path] = platform::FileAttributes{owner, group, permissions, false};
    }
    void addDirectory(const std::string& path, std::uint32_t owner, std::uint32_t group,
                      std::uint32_t permissions) {
        items[path] = platform::FileAttributes{owner, group, permissions, true};
    }

    std::map<std::string, platform::FileAttributes> items;
    // Mutable because the const lookup above writes to it.
    mutable std::vector<std::string> lookups;
};

}  // namespace wakecup::testing
