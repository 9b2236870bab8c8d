// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bundle.h"

namespace wakecup::linux_backend {

// The Info dictionary's text values by key.
using InfoDictionary = std::map<std::string, std::string, std::less<>>;

// The program's Info dictionary, read once from a JSON object in a file shipped with the program.
// A missing, unreadable, malformed or oversized (over kSmallFileLimit) file is an empty
// dictionary; values that are not text are left out.
class InfoFileBundle final : public platform::Bundle {
  public:
    // Reads the first of `candidates` that is a regular file we can open.
    explicit InfoFileBundle(const std::vector<std::filesystem::path>& candidates);

    // Installed: <prefix>/share/wakecup/Info.json beside <prefix>/bin; in a build tree: Info.json
    // in the program's own directory.
    static std::vector<std::filesystem::path> standardLocations();

    // The text values of a JSON object; empty when `json` is not one.
    static InfoDictionary parse(std::string_view json);

    std::optional<std::string> objectForInfoDictionaryKey(std::string_view key) const override;

    // The file that was read, if any.
    const std::optional<std::filesystem::path>& file() const { return file_; }

  private:
    std::optional<std::filesystem::path> file_;
    InfoDictionary values_;
};

}  // namespace wakecup::linux_backend
