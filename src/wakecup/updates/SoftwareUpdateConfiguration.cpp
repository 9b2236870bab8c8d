// SPDX-License-Identifier: MIT
#include "wakecup/updates/SoftwareUpdateConfiguration.h"

#include <algorithm>
#include <utility>

#include "wakecup/updates/Base64Coding.h"

namespace wakecup {
namespace {

// Holds the feed address and public key found in the bundle's Info dictionary and judges whether
// updates can run with them. isUsable() tests the feed first (present, parsed, https, with a
// host), then the key (present, valid base64, right length), and ends at the first failure. The
// stored settings stay as read, since trimming only makes views of them.
std::string asciiLowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

}  // namespace

SoftwareUpdateConfiguration::SoftwareUpdateConfiguration(const platform::Bundle& bundle)
    : feedURL(bundle.objectForInfoDictionaryKey(feedURLKey)),
      publicEDKey(bundle.objectForInfoDictionaryKey(publicEDKeyKey)) {}

SoftwareUpdateConfiguration::SoftwareUpdateConfiguration(std::optional<std::string> feed,
                                                         std::optional<std::string> key)
    : feedURL(std::move(feed)), publicEDKey(std::move(key)) {}

bool SoftwareUpdateConfiguration::isUsable(const platform::UrlParser& urlParser) const {
    if (!feedURL) {
        return false;
    }
    const auto url = urlParser.parse(trimmingWhitespaceAndNewlines(*feedURL));
    if (!url) {
        return false;
    }
    // Updates are only fetched over an encrypted connection.
    if (!url->scheme || asciiLowercased(*url->scheme) != "https") {
        return false;
    }
    if (!url->host || url->host->empty()) {
        return false;
    }
    if (!publicEDKey) {
        return false;
    }
    const std::string_view key = trimmingWhitespaceAndNewlines(*publicEDKey);
    if (key.empty()) {
        return false;
    }
    const auto keyBytes = Base64Coding::data(key);
    if (!keyBytes) {
        return false;
    }
    // 32 bytes take 43 base64 characters, or 44 with the padding.
    return keyBytes->size() == publicKeyLength;
}

}  // namespace wakecup
