// SPDX-License-Identifier: MIT
#include "wakecup/updates/Base64Coding.h"

#include <array>
#include <string>

namespace wakecup {
namespace {

// Decodes base64 text to bytes and trims Unicode white space from both ends of UTF-8 text.
// Trimming removes one code point at a time, first from the front and then from the back, and a
// malformed sequence ends it just as a visible character does. data() trims, maps the URL-safe
// characters to the standard ones, pads to a multiple of four and decodes group by group through a
// table built at compile time. Irregular input gives an absent result, not partial bytes.
bool isWhitespaceOrNewline(char32_t c) {
    switch (c) {
        case 0x09:  // tab
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:  // next line
        case 0xA0:  // no-break space
        case 0x1680:
        case 0x2028:  // line separator
        case 0x2029:  // paragraph separator
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes one well-formed UTF-8 sequence at the start of `text`; 0 bytes used when malformed.
struct Decoded {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

// The high bits of the lead byte give the length and its low bits start the value; each
// continuation byte then adds six bits. E2 80 A8 goes from 0x2 to 0x80 to 0x2028, the line
// separator, with length 3.
Decoded decodeFirst(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        return {lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        // A continuation byte, or a byte from 0xF8 up, cannot start a sequence.
        return {};
    }
    if (text.size() < length) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80) {
            return {};
        }
        value = (value << 6) | (byte & 0x3F);
    }
    // Overlong forms, surrogates and values past the Unicode range are not characters.
    constexpr std::array<char32_t, 5> smallest{0, 0, 0x80, 0x800, 0x10000};
    // `smallest` is indexed by the sequence length: C0 A0 has length 2 and value 0x20, below 0x80,
    // so it is refused and not taken for a space.
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {};
    }
    return {value, length};
}

// Decodes the last UTF-8 sequence of `text`; 0 bytes used when malformed.
Decoded decodeLast(std::string_view text) {
    std::size_t start = text.size();
    // A sequence has at most four bytes, so the search for its lead byte goes back no further.
    for (std::size_t steps = 0; start > 0 && steps < 4; ++steps) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) {
            const Decoded decoded = decodeFirst(text.substr(start));
            // The sequence must reach exactly to the end of the text; a shorter one is followed by
            // stray continuation bytes.
            if (decoded.length == text.size() - start) {
                return decoded;
            }
            return {};
        }
    }
    return {};
}

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    // Zero is the value of 'A', so bytes outside the alphabet need a mark of their own.
    for (auto& entry : table) {
        entry = -1;
    }
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr auto decodeTable = makeDecodeTable();

}  // namespace

// Returns a view into the caller's characters, valid only as long as they are.
std::string_view trimmingWhitespaceAndNewlines(std::string_view text) {
    while (!text.empty()) {
        const Decoded first = decodeFirst(text);
        if (first.length == 0 || !isWhitespaceOrNewline(first.codePoint)) {
            break;
        }
        text.remove_prefix(first.length);
    }
    while (!text.empty()) {
        const Decoded last = decodeLast(text);
        if (last.length == 0 || !isWhitespaceOrNewline(last.codePoint)) {
            break;
        }
        text.remove_suffix(last.length);
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> Base64Coding::data(std::string_view from) {
    std::string text(trimmingWhitespaceAndNewlines(from));
    for (char& c : text) {
        if (c == '-') {
            c = '+';
        } else if (c == '_') {
            c = '/';
        }
    }
    // "QQ" becomes "QQ==". A text of 4n + 1 characters gets three '=' here, which puts one at
    // index 1 of the last group, and the loop below refuses it.
    while (text.size() % 4 != 0) {
        text.push_back('=');
    }

    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t group = 0; group < text.size(); group += 4) {
        const bool isLast = group + 4 == text.size();
        std::array<std::uint32_t, 4> sextets{};
        std::size_t padding = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const char c = text[group + i];
            if (c == '=') {
                // Padding only at the end of the last group, at most two characters.
                if (!isLast || i < 2) {
                    return std::nullopt;
                }
                ++padding;
                continue;
            }
            // A character after padding, as in "QQ=Q".
            if (padding > 0) {
                return std::nullopt;
            }
            const std::int8_t value = decodeTable[static_cast<unsigned char>(c)];
            if (value < 0) {
                return std::nullopt;
            }
            sextets[i] = static_cast<std::uint8_t>(value);
        }
        // "TWE=" has the sextets 19, 22, 4 and 0, which join to 0x4D6100. The bytes 4D and 61 are
        // kept, and the single '=' drops the third.
        const std::uint32_t triple =
            (sextets[0] << 18) | (sextets[1] << 12) | (sextets[2] << 6) | sextets[3];
        bytes.push_back(static_cast<std::uint8_t>(triple >> 16));
        if (padding < 2) {
            bytes.push_back(static_cast<std::uint8_t>((triple >> 8) & 0xFF));
        }
        if (padding < 1) {
            bytes.push_back(static_cast<std::uint8_t>(triple & 0xFF));
        }
    }
    return bytes;
}

}  // namespace wakecup
