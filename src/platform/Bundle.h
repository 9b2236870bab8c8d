// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wakecup::platform {

// The program's Info dictionary: fixed settings shipped with the program.
class Bundle {
  public:
    virtual ~Bundle() = default;
    // The text stored under `key`; absent when the key is missing or its value is not text.
    virtual std::optional<std::string> objectForInfoDictionaryKey(std::string_view key) const = 0;
};

}  // namespace wakecup::platform
