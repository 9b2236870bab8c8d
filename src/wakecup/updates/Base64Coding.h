// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace wakecup {

// `text` without the white space and line breaks at either end (tabs, spaces, CR, LF, NEL,
// no-break and other Unicode spaces, line and paragraph separators). `text` is UTF-8.
std::string_view trimmingWhitespaceAndNewlines(std::string_view text);

// Base64 text, standard or URL-safe alphabet, padded or not, to bytes.
class Base64Coding {
  public:
    Base64Coding() = delete;

    // The decoded bytes; absent when, once trimmed, the text holds any character outside the
    // alphabet (white space inside included) or its padding is wrong. Empty text gives no bytes.
    static std::optional<std::vector<std::uint8_t>> data(std::string_view from);
};

}  // namespace wakecup
