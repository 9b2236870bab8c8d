// SPDX-License-Identifier: MIT
#include "platform/linux/BoundedJson.h"

namespace wakecup::linux_backend {

namespace {

// The deepest nesting of arrays and objects, brackets inside strings not counted. Stops counting
// once past `limit`.
std::size_t nestingDepth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        // Inside a string only an unescaped quote matters. The character after a backslash is
        // skipped, so in "a\"[" the bracket still counts as text.
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, the third bracket of "[[[" makes this 3 and ends the scan.
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) {
                return deepest;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The guard above keeps a stray closing bracket from wrapping the unsigned depth;
            // malformed text is left for the parser to reject.
            --depth;
        }
    }
    return deepest;
}

}  // namespace

nlohmann::json parseBoundedJson(std::string_view text, std::size_t depthLimit) {
    // Measured before parsing, so no document deeper than the limit is ever built.
    if (nestingDepth(text, depthLimit) > depthLimit) {
        return nlohmann::json::value_t::discarded;
    }
    // With exceptions off, invalid text also yields a discarded value, so callers have one failure
    // to test for.
    return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

}  // namespace wakecup::linux_backend
