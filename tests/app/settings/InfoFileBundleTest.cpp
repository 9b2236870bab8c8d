// SPDX-License-Identifier: MIT
#include "platform/linux/settings/InfoFileBundle.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "app/settings/SoftwareUpdates.h"
#include "platform/linux/settings/QtUrlParser.h"
#include "support/ScratchDirectory.h"
#include "wakecup/updates/SoftwareUpdateConfiguration.h"

namespace wakecup::linux_backend {
namespace {
namespace fs = std::filesystem;

using wakecup::testing::ScratchDirectory;

// Checks how text settings are read from a JSON file and what they mean for software updates.
// parse() turns a document into a dictionary of strings, a bundle picks one file from an ordered
// list of candidates and answers lookups by key, and the update configuration judges the result.
// Two tables of named cases drive the parsing and configuration tests, while other tests put files
// in a scratch directory. A missing file and a malformed one look alike to a lookup, since both
// give nullopt; file() tells them apart. The final test runs the update object itself under an
// event loop.
struct ParseCase {
    const char* name;
    std::string json;
    InfoDictionary expected;
};

// GoogleTest finds this function through the type of its argument and prints the case name in
// messages, instead of the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class InfoFileParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(InfoFileParse, KeepsOnlyTextValuesOfAnObject) {
    EXPECT_EQ(InfoFileBundle::parse(GetParam().json), GetParam().expected);
}

// Non-text values are dropped, not converted: of seven keys only g remains, because an empty
// string is still text, and 42 does not become "42". Spaces inside a value are kept. Any syntax
// error empties the whole result, so the malformed case loses SUFeedURL although that pair was
// complete. The function at the end takes each test name from the case; GoogleTest needs these to
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoFileParse,
    ::testing::Values(
        ParseCase{"text_values",
                  R"({"SUFeedURL": "https://a.example/f", "SUPublicEDKey": " k "})",
                  {{"SUFeedURL", "https://a.example/f"}, {"SUPublicEDKey", " k "}}},
        ParseCase{"values_that_are_not_text",
                  R"({"a": 42, "b": true, "c": null, "d": [], "e": {"x": "y"}, "f": 1.5, "g": ""})",
                  {{"g", ""}}},
        ParseCase{
            "escapes_decoded", R"({"k": "line\nbreak \u00e9"})", {{"k", "line\nbreak \u00e9"}}},
        ParseCase{"empty_text", "", {}},
        ParseCase{"malformed", R"({"SUFeedURL": "https://a.example/f",)", {}},
        ParseCase{"not_an_object", R"(["SUFeedURL", "https://a.example/f"])", {}},
        ParseCase{"text_at_top_level", R"("SUFeedURL")", {}},
        ParseCase{"invalid_utf8", "{\"k\": \"\xff\"}", {}},
        ParseCase{"trailing_garbage", R"({"k": "v"} x)", {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(InfoFileBundle, ReadsTheFirstCandidateThatExists) {
    const ScratchDirectory directory{"info"};
    const fs::path second = directory.write("second.json", R"({"SUFeedURL": "second"})");
    const fs::path third = directory.write("third.json", R"({"SUFeedURL": "third"})");
    // The candidates are tried in order: a path that does not exist, a directory, then two good
    // files. The first two are passed over, and third.json is never used because second.json comes
    // before it.
    const InfoFileBundle bundle(
        {directory.path() / "missing.json", directory.path(), second, third});
    EXPECT_EQ(bundle.file(), second);
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("SUFeedURL"), "second");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("SUPublicEDKey"), std::nullopt);
}

TEST(InfoFileBundle, AMalformedFileIsAnEmptyDictionaryWithoutFallingBack) {
    const ScratchDirectory directory{"info"};
    const fs::path broken = directory.write("broken.json", R"({"SUFeedURL": )");
    const fs::path good = directory.write("good.json", R"({"SUFeedURL": "good"})");
    // The choice falls on the first file that exists, before its content is judged. A broken file
    // therefore hides good.json instead of letting settings from another place take over.
    const InfoFileBundle bundle({broken, good});
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("SUFeedURL"), std::nullopt);
}

TEST(InfoFileBundle, AFifoIsPassedOverAndAnOversizedFileIsAnEmptyDictionary) {
    const ScratchDirectory directory{"info"};
    const fs::path fifo = directory.path() / "fifo.json";
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // bundle that simply opened each candidate would hang at this one.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = directory.write("huge.json", R"({"SUFeedURL": "huge"})");
    // Grows the file to 512 MiB, which is 536,870,912 bytes. The JSON text stays at the start and
    // the added part reads as zero bytes.
    fs::resize_file(huge, std::uintmax_t{512} << 20);
    const fs::path good = directory.write("good.json", R"({"SUFeedURL": "good"})");

    const InfoFileBundle afterFifo({fifo, good});
    EXPECT_EQ(afterFifo.file(), good);
    EXPECT_EQ(afterFifo.objectForInfoDictionaryKey("SUFeedURL"), "good");

    const InfoFileBundle oversized({huge, good});
    // Unlike the FIFO, the oversized file is still the chosen one. Its content counts as empty and
    // good.json is not consulted.
    EXPECT_EQ(oversized.file(), huge);
    EXPECT_EQ(oversized.objectForInfoDictionaryKey("SUFeedURL"), std::nullopt);
}

TEST(InfoFileBundle, NoFileIsAnEmptyDictionary) {
    const InfoFileBundle bundle({"/nonexistent/wakecup/Info.json"});
    EXPECT_EQ(bundle.file(), std::nullopt);
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("SUFeedURL"), std::nullopt);
}

TEST(InfoFileBundle, LooksBesideTheInstalledProgramThenInItsOwnDirectory) {
    const auto locations = InfoFileBundle::standardLocations();
    // Resolves the path of the running test program, from which the expected places follow. A
    // program at /usr/bin/x would give /usr/share/wakecup/Info.json first and /usr/bin/Info.json
    // second.
    const fs::path program = fs::read_symlink("/proc/self/exe");
    ASSERT_EQ(locations.size(), 2U);
    EXPECT_EQ(locations[0], program.parent_path().parent_path() / "share/wakecup/Info.json");
    EXPECT_EQ(locations[1], program.parent_path() / "Info.json");
}

// One settings file, with the answer isUsable() must give for it.
struct FileCase {
    const char* name;
    std::string json;
    bool usable;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class InfoFileUpdateSettings : public ::testing::TestWithParam<FileCase> {};

TEST_P(InfoFileUpdateSettings, DecideWhetherUpdatesAreUsable) {
    const ScratchDirectory directory{"info"};
    // The directory is declared before the bundle, so the file it holds outlasts the bundle.
    const InfoFileBundle bundle({directory.write("Info.json", GetParam().json)});
    EXPECT_EQ(SoftwareUpdateConfiguration(bundle).isUsable(QtUrlParser{}), GetParam().usable);
}

// Each false case differs from the first in a single value. Since non-text values are dropped
// while parsing, a key given as a number or a list looks the same to the configuration as no key
// at all, even when the list holds the very text that is accepted on its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoFileUpdateSettings,
    ::testing::Values(FileCase{"feed_and_key",
                               R"({"SUFeedURL": "https://u.example/a.xml",
                     "SUPublicEDKey": "----_wECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxw"})",
                               true},
                      FileCase{"key_that_is_a_number", R"({"SUFeedURL": "https://u.example/a.xml",
                                             "SUPublicEDKey": 42})",
                               false},
                      FileCase{"key_that_is_a_list",
                               R"({"SUFeedURL": "https://u.example/a.xml",
                     "SUPublicEDKey": ["----_wECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxw"]})",
                               false},
                      FileCase{"feed_that_is_an_object",
                               R"({"SUFeedURL": {"url": "https://u.example/a.xml"},
                     "SUPublicEDKey": "----_wECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxw"})",
                               false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(InfoFileBundle, TheShippedInfoFileConfiguresNoUpdates) {
    const InfoFileBundle bundle({WAKECUP_SHIPPED_INFO_FILE});
    // Must come first: a bundle without a file is not usable for updates either, so with a wrong
    // path the last check would hold without having read anything.
    ASSERT_TRUE(bundle.file().has_value());
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleName"), "wakecup");
    EXPECT_FALSE(SoftwareUpdateConfiguration(bundle).isUsable(QtUrlParser{}));
}

}  // namespace
}  // namespace wakecup::linux_backend

namespace wakecup::linux_backend {
namespace {

// The test program was not installed by a package: no check, whatever the system bus holds.
TEST(SoftwareUpdates, AProgramNotFromAPackageOffersNoUpdateCheck) {
    int restarts = 0;
    const auto updates = makeSoftwareUpdates([&restarts] { ++restarts; });
    ASSERT_NE(updates, nullptr);
    QElapsedTimer settling;
    settling.start();
    // Handles events for two seconds so that asynchronous answers have time to arrive. Checking
    // right after construction would say nothing about what a late answer changes.
    while (settling.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_FALSE(updates->canCheckForUpdates());
    // Asking for a check while none is offered must have no effect: the offer stays off and the
    // restart callback is not called.
    updates->checkForUpdates();
    EXPECT_FALSE(updates->canCheckForUpdates());
    EXPECT_EQ(restarts, 0);
}

}  // namespace
}  // namespace wakecup::linux_backend
