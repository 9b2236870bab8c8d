// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace wakecup::linux_backend {

// Far deeper than any file of ours, far shallower than the recursion of writing or comparing
// a document can survive.
inline constexpr std::size_t kJsonDepthLimit = 64;

// The one JSON reader for files on disk: the document, or a discarded value (is_discarded())
// when the text is not JSON or nests arrays and objects deeper than `depthLimit`.
nlohmann::json parseBoundedJson(std::string_view text, std::size_t depthLimit = kJsonDepthLimit);

}  // namespace wakecup::linux_backend
