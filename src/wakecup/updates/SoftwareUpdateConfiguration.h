// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "platform/Bundle.h"
#include "platform/UrlParser.h"

namespace wakecup {

// The update settings of the program's Info dictionary, as they stand.
struct SoftwareUpdateConfiguration {
    static constexpr const char* feedURLKey = "SUFeedURL";
    static constexpr const char* publicEDKeyKey = "SUPublicEDKey";
    // Length of an Ed25519 public key.
    static constexpr std::size_t publicKeyLength = 32;

    explicit SoftwareUpdateConfiguration(const platform::Bundle& bundle);
    SoftwareUpdateConfiguration(std::optional<std::string> feedURL,
                                std::optional<std::string> publicEDKey);

    // Whether the feed is an https URL with a host and the key is a 32-byte base64 key.
    bool isUsable(const platform::UrlParser& urlParser) const;

    // Address of the update feed.
    std::optional<std::string> feedURL;
    // The update framework's EdDSA public key, base64 text.
    std::optional<std::string> publicEDKey;
};

}  // namespace wakecup
