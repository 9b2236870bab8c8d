// SPDX-License-Identifier: MIT
#include "wakecup/updates/Base64Coding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace wakecup {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An empty expected means that the text is rejected, which differs from Bytes{}, the valid result
// for empty text.
struct DecodeCase {
    const char* name;
    std::string text;
    std::optional<Bytes> expected;
};

// GoogleTest finds this overload by the argument's type and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Base64CodingDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64CodingDecode, GivesTheExpectedBytes) {
    EXPECT_EQ(Base64Coding::data(GetParam().text), GetParam().expected);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. TWE carries 18 bits: two bytes, with two bits dropped. The fifth character of
// TWFuT adds only 6 bits, too few for a byte, so the whole text is refused. The NUL case passes
// its length, as the literal would otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64CodingDecode,
    ::testing::Values(
        DecodeCase{"empty", "", Bytes{}}, DecodeCase{"only_whitespace", " \t\r\n ", Bytes{}},
        DecodeCase{"standard_padded", "TWFu", Bytes{'M', 'a', 'n'}},
        DecodeCase{"one_pad", "TWE=", Bytes{'M', 'a'}}, DecodeCase{"two_pads", "TQ==", Bytes{'M'}},
        DecodeCase{"missing_padding_added", "TWE", Bytes{'M', 'a'}},
        DecodeCase{"missing_two_pads_added", "TQ", Bytes{'M'}},
        // Bits past the last whole byte are dropped, not checked.
        DecodeCase{"nonzero_trailing_bits", "TR==", Bytes{'M'}},
        DecodeCase{"standard_alphabet_plus_slash", "+/+/", Bytes{0xFB, 0xFF, 0xBF}},
        DecodeCase{"url_safe_alphabet", "-_-_", Bytes{0xFB, 0xFF, 0xBF}},
        DecodeCase{"alphabets_mixed", "-/+_", Bytes{0xFB, 0xFF, 0xBF}},
        DecodeCase{"trimmed_at_both_ends", "\n  TWFu\r\n\t", Bytes{'M', 'a', 'n'}},
        DecodeCase{"unicode_spaces_trimmed", "\u00A0\u3000TWFu\u2028\u0085", Bytes{'M', 'a', 'n'}},
        DecodeCase{"single_leftover_character", "TWFuT", std::nullopt},
        DecodeCase{"inner_space", "TW Fu", std::nullopt},
        DecodeCase{"inner_line_break", "TWFu\nTWFu", std::nullopt},
        DecodeCase{"character_outside_alphabet", "TW*u", std::nullopt},
        DecodeCase{"non_ascii_inside", "TW\u00E9u", std::nullopt},
        DecodeCase{"padding_in_the_middle", "TQ==TWFu", std::nullopt},
        DecodeCase{"padding_before_data", "TQ=u", std::nullopt},
        DecodeCase{"three_pads", "T===", std::nullopt},
        DecodeCase{"only_padding", "====", std::nullopt},
        DecodeCase{"too_much_padding_given", "TWE==", std::nullopt},
        DecodeCase{"nul_inside", std::string("TW\0u", 4), std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Base64Coding, DecodesEveryByteValue) {
    // 0x00..0xFF encoded with the standard alphabet; covers every sextet and both pad lengths.
    Bytes all(256);
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int i = 0; i < 256; ++i) {
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    const std::string encoded =
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BB"
        "QkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKD"
        "hIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TF"
        "xsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==";
    EXPECT_EQ(Base64Coding::data(encoded), all);
    // 256 bytes are 85 groups of three and one single byte. The last four characters hold just
    // that byte and its padding, so cutting them leaves 255 bytes and a text that needs no
    // padding.
    EXPECT_EQ(Base64Coding::data(encoded.substr(0, encoded.size() - 4)),
              Bytes(all.begin(), all.end() - 1));

    // Removes only the two padding characters, so the decoder has to supply them as well as accept
    // the other alphabet.
    std::string urlSafe = encoded.substr(0, encoded.size() - 2);
    for (char& c : urlSafe) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    EXPECT_EQ(Base64Coding::data(urlSafe), all);
}

TEST(TrimmingWhitespaceAndNewlines, KeepsInnerSpaceAndMalformedText) {
    EXPECT_EQ(trimmingWhitespaceAndNewlines(" a b\n"), "a b");
    // Both spaces take three bytes in UTF-8, so trimming has to work on whole characters and not
    // on single bytes.
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\u2003x\u2009"), "x");
    // A stray byte or an overlong encoding of a space is not white space.
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\xC2 x"), "\xC2 x");
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\xC0\xA0x\xC0\xA0"), "\xC0\xA0x\xC0\xA0");
    // 0xA0 is also the last byte of an encoded no-break space. Without its lead byte it is
    // malformed text and stays.
    EXPECT_EQ(trimmingWhitespaceAndNewlines("x\xA0"), "x\xA0");
}

}  // namespace
}  // namespace wakecup
