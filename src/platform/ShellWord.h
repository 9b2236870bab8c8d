// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace wakecup::platform {

// Made only of characters a POSIX shell takes literally in any position but the first of a
// word: letters, digits and "/._-+". Such a word needs no quotes.
inline bool isPlainShellWord(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
    });
}

// `word` as one word for a POSIX shell, whatever it holds: as it is when plain, else in single
// quotes (a single quote inside becomes '\'').
inline std::string shellWord(std::string_view word) {
    if (isPlainShellWord(word)) {
        return std::string(word);
    }
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

}  // namespace wakecup::platform
