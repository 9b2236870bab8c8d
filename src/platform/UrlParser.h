// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wakecup::platform {

// The parts of a URL that callers look at.
struct ParsedUrl {
    // Absent when the URL has no scheme (a relative reference).
    std::optional<std::string> scheme;
    // Absent when the URL has no authority; may be present and empty ("https:///feed").
    std::optional<std::string> host;
};

// A well-kept URL parser of the platform.
class UrlParser {
  public:
    virtual ~UrlParser() = default;
    // Absent when `text` is not a URL the platform accepts.
    virtual std::optional<ParsedUrl> parse(std::string_view text) const = 0;
};

}  // namespace wakecup::platform
