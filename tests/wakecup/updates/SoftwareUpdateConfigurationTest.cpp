// SPDX-License-Identifier: MIT
#include "wakecup/updates/SoftwareUpdateConfiguration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/linux/settings/QtUrlParser.h"
#include "wakecup/updates/UpdateFakes.h"

namespace wakecup {
namespace {

// A 32-byte key whose standard encoding holds both '+' and '/'.
constexpr const char* standardKey = "++++/wECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxw=";
// The same 32 bytes in the URL-safe alphabet, without the one padding character: 43 characters
// instead of 44.
constexpr const char* urlSafeKey = "----_wECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxw";
// The keys of 31, 32 and 33 bytes are all 44 characters long in padded form, so only decoding can
// tell them apart, not the length of the text.
constexpr const char* key31 = "++++/wECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGw==";
constexpr const char* key33 = "++++/wECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxx/";
constexpr const char* feed = "https://updates.example.com/wakecup/appcast.xml";

// Both settings are optional, so the table can tell a missing value from an empty one. Neither is
// usable.
struct UsableCase {
    const char* name;
    std::optional<std::string> feedURL;
    std::optional<std::string> publicEDKey;
    bool usable;
};

void PrintTo(const UsableCase& c, std::ostream* os) {
    *os << c.name;
}

class SoftwareUpdateConfigurationUsable : public ::testing::TestWithParam<UsableCase> {};

TEST_P(SoftwareUpdateConfigurationUsable, DecidesAsExpected) {
    // The real Qt parser is used, so the rows with malformed feeds also depend on how it splits a
    // URL.
    const linux_backend::QtUrlParser parser;
    const SoftwareUpdateConfiguration configuration(GetParam().feedURL, GetParam().publicEDKey);
    EXPECT_EQ(configuration.isUsable(parser), GetParam().usable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoftwareUpdateConfigurationUsable,
    ::testing::Values(
        UsableCase{"https_feed_and_standard_key", feed, standardKey, true},
        UsableCase{"feed_missing", std::nullopt, standardKey, false},
        UsableCase{"feed_empty", "", standardKey, false},
        UsableCase{"plain_http_feed", "http://updates.example.com/appcast.xml", standardKey, false},
        UsableCase{"other_scheme", "ftp://updates.example.com/appcast.xml", standardKey, false},
        UsableCase{"https_in_capitals", "HTTPS://updates.example.com/appcast.xml", standardKey,
                   true},
        UsableCase{"spaces_and_line_breaks_around_feed_and_key",
                   " \n\thttps://updates.example.com/appcast.xml \r\n",
                   "\n  " + std::string(standardKey) + " \r\n", true},
        UsableCase{"feed_not_a_url", "https://updates.example .com/appcast.xml", standardKey,
                   false},
        UsableCase{"feed_without_scheme", "updates.example.com/appcast.xml", standardKey, false},
        UsableCase{"feed_without_host", "https:/appcast.xml", standardKey, false},
        UsableCase{"feed_without_authority", "https:appcast.xml", standardKey, false},
        UsableCase{"feed_with_empty_host", "https:///appcast.xml", standardKey, false},
        UsableCase{"key_missing", feed, std::nullopt, false},
        UsableCase{"key_empty", feed, "", false},
        UsableCase{"key_whitespace_only", feed, " \n\t\r ", false},
        UsableCase{"key_url_safe_without_padding", feed, urlSafeKey, true},
        UsableCase{"key_of_31_bytes", feed, key31, false},
        UsableCase{"key_of_33_bytes", feed, key33, false},
        UsableCase{"key_with_inner_space", feed,
                   "++++/wECAwQFBgcICQoLDA0O DxAREhMUFRYXGBkaGxw=", false},
        UsableCase{"key_not_base64", feed, "not a key", false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SoftwareUpdateConfiguration, TakesBothKeysFromTheBundleAsTheyStand) {
    testing::FakeBundle bundle;
    // The feed keeps its outer space and line break when it is read. Trimming belongs to the
    // usability check, so the stored text stays as the bundle gave it.
    bundle.values = {{"SUFeedURL", " https://a.example/feed \n"}, {"SUPublicEDKey", urlSafeKey}};
    const SoftwareUpdateConfiguration configuration(bundle);
    EXPECT_EQ(configuration.feedURL, " https://a.example/feed \n");
    EXPECT_EQ(configuration.publicEDKey, urlSafeKey);

    // This bundle is a temporary and gone after this line, so the checks below rely on the
    // configuration holding its own values. A key that is absent stays empty and does not turn
    // into an empty string.
    const SoftwareUpdateConfiguration empty{testing::FakeBundle{}};
    EXPECT_EQ(empty.feedURL, std::nullopt);
    EXPECT_EQ(empty.publicEDKey, std::nullopt);
}

}  // namespace
}  // namespace wakecup
