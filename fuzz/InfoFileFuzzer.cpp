// SPDX-License-Identifier: MIT
// The Info-file reader: any file contents give a dictionary of text values, and the update
// settings taken from it are judged without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/linux/settings/InfoFileBundle.h"
#include "wakecup/updates/SoftwareUpdateConfiguration.h"

namespace {

// Lets every feed through so that the key checks run on whatever the file holds.
class AcceptingUrlParser final : public wakecup::platform::UrlParser {
  public:
    std::optional<wakecup::platform::ParsedUrl> parse(std::string_view) const override {
        return wakecup::platform::ParsedUrl{.scheme = "https", .host = "updates.example"};
    }
};

class DictionaryBundle final : public wakecup::platform::Bundle {
  public:
    explicit DictionaryBundle(wakecup::linux_backend::InfoDictionary values)
        : values_(std::move(values)) {}
    std::optional<std::string> objectForInfoDictionaryKey(std::string_view key) const override {
        const auto it = values_.find(key);
        return it == values_.end() ? std::nullopt : std::optional(it->second);
    }

  private:
    wakecup::linux_backend::InfoDictionary values_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    auto dictionary = wakecup::linux_backend::InfoFileBundle::parse(json);
    std::size_t textBytes = 0;
    for (const auto& [key, value] : dictionary) {
        textBytes += key.size() + value.size();
    }
    // Keys and values are unescaped from the file, never longer than it.
    if (textBytes > size) {
        std::abort();
    }
    const DictionaryBundle bundle(std::move(dictionary));
    const wakecup::SoftwareUpdateConfiguration configuration(bundle);
    static_cast<void>(configuration.isUsable(AcceptingUrlParser{}));
    return 0;
}
