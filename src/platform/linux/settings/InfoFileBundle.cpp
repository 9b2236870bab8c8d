#include "platform/linux/settings/InfoFileBundle.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

namespace wakecup::linux_backend {
namespace fs = std::filesystem;

InfoFileBundle::InfoFileBundle(const std::vector<fs::path>& candidates) {
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (!fs::is_regular_file(candidate, error)) {
            continue;
        }
        std::ifstream in(candidate, std::ios::binary);
        if (!in) {
            continue;
        }
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        file_ = candidate;
        if (in.bad()) {
            return;  // a read error leaves the dictionary empty
        }
        values_ = parse(text);
        return;
    }
}

std::vector<fs::path> InfoFileBundle::standardLocations() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || program.empty()) {
        return {};
    }
    const fs::path directory = program.parent_path();
    return {
        directory.parent_path() / "share" / "wakecup" / "Info.json",
        directory / "Info.json",
    };
}

InfoDictionary InfoFileBundle::parse(std::string_view json) {
    InfoDictionary result;
    const auto document = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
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
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace wakecup::linux_backend
