// SPDX-License-Identifier: MIT
#include "platform/linux/settings/InfoFileBundle.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/linux/BoundedJson.h"
#include "platform/linux/SmallFile.h"

namespace wakecup::linux_backend {
namespace fs = std::filesystem;

// Loads a flat text dictionary from the first usable candidate and answers lookups from memory.
// The constructor takes the candidates in order, remembers the chosen path and hands its text to
// parse(); lookups read only the resulting map, so a later change on disk goes unnoticed.
InfoFileBundle::InfoFileBundle(const std::vector<fs::path>& candidates) {
    for (const auto& candidate : candidates) {
        const auto contents = readSmallFile(candidate);
        if (contents.status == SmallFile::Status::missing ||
            contents.status == SmallFile::Status::unusable) {
            continue;  // nothing there, a directory, a FIFO, a device, or not ours to read
        }
        file_ = candidate;
        if (contents.status == SmallFile::Status::read) {
            values_ = parse(contents.text);
        }
        // An oversized file, like a malformed one, is an empty dictionary: no falling back.
        return;
    }
}

std::vector<fs::path> InfoFileBundle::standardLocations() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || program.empty()) {
        return {};
    }
    // For /opt/w/bin/wakecup the list is /opt/w/share/wakecup/Info.json, then
    // /opt/w/bin/Info.json. The order matters, as the constructor stops at the first usable one.
    const fs::path directory = program.parent_path();
    return {
        directory.parent_path() / "share" / "wakecup" / "Info.json",
        directory / "Info.json",
    };
}

InfoDictionary InfoFileBundle::parse(std::string_view json) {
    InfoDictionary result;
    const auto document = parseBoundedJson(json);
    // Valid JSON of another kind, such as an array or a bare number, also ends here.
    if (!document.is_object()) {
        return result;
    }
    for (const auto& [key, value] : document.items()) {
        if (value.is_string()) {
            result.insert_or_assign(key, value.get<std::string>());
        }
    }
    return result;
}

std::optional<std::string> InfoFileBundle::objectForInfoDictionaryKey(std::string_view key) const {
    // The map's transparent comparison finds a string_view without building a std::string.
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace wakecup::linux_backend
