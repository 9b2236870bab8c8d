// SPDX-License-Identifier: MIT
// Base64 keys: any text decodes or is refused without fault, and every byte string survives a
// round trip through both alphabets, padded or not, with white space around it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "wakecup/updates/Base64Coding.h"

namespace {

// Puts each input to Base64Coding::data in two ways. First the input is text to decode: the result
// must stay within a size bound and must not change when white space surrounds the text. Then the
// input is raw bytes, which encode turns into Base64 text that the decoder must turn back into the
// same bytes. The encoder is written out here, apart from the decoder under test, so the two do
// not share a mistake. A failed check ends in abort through require, which the fuzzer reports as a
// crash.
std::string encode(const std::uint8_t* data, std::size_t size, bool urlSafe) {
    const char* alphabet = urlSafe
                               ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                               : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < size; i += 3) {
        const std::uint32_t b0 = data[i];
        // Bytes past the end count as zero, so a last group of one or two bytes still fills the 24
        // bits. The single byte 0x4D becomes 0x4D0000 and, with padding in the last two places,
        // the text "TQ==".
        const std::uint32_t b1 = i + 1 < size ? data[i + 1] : 0;
        const std::uint32_t b2 = i + 2 < size ? data[i + 2] : 0;
        const std::uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
        text.push_back(alphabet[(triple >> 18) & 63]);
        text.push_back(alphabet[(triple >> 12) & 63]);
        text.push_back(i + 1 < size ? alphabet[(triple >> 6) & 63] : '=');
        text.push_back(i + 2 < size ? alphabet[triple & 63] : '=');
    }
    // Only the URL-safe form loses its padding, so the two calls below cover standard with padding
    // and URL-safe without.
    if (urlSafe) {
        while (!text.empty() && text.back() == '=') {
            text.pop_back();
        }
    }
    return text;
}

// A function of its own rather than assert, so the checks also run in builds that define NDEBUG.
void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using wakecup::Base64Coding;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto decoded = Base64Coding::data(text);
    if (decoded) {
        // Rounds the text up to whole groups of four characters, each worth three bytes: 5
        // characters allow (5 + 3) / 4 * 3 = 6 bytes.
        require(decoded->size() <= (size + 3) / 4 * 3);
    }
    // Compares the optional results, so refused text must also be refused with white space around
    // it.
    require(Base64Coding::data(" \r\n" + std::string(text) + "\t\n ") == decoded);

    const std::vector<std::uint8_t> bytes(data, data + size);
    // An empty optional never equals a vector, so a refusal fails here as surely as wrong bytes
    // do. For empty input the decoder must answer with an empty vector.
    require(Base64Coding::data(encode(data, size, false)) == bytes);
    require(Base64Coding::data("\n" + encode(data, size, true) + " ") == bytes);
    return 0;
}
