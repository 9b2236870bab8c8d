// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/linux/BoundedJson.h"
#include "platform/linux/JsonFileDefaults.h"
#include "platform/linux/SmallFile.h"
#include "support/ScratchDirectory.h"

namespace wakecup::linux_backend {
namespace {

namespace fs = std::filesystem;

// Checks JsonFileDefaults, a key-value store kept in a JSON file, against real files below a
// scratch directory. A test puts something at file_ or leaves it missing, builds a store on that
// path, reads or sets values, and then looks at the bytes on disk or builds a second store, so
// that the answer has to come from the file and not from memory. The parameterized suite does the
// same with things that cannot be read as settings and expects them to be renamed aside. SetUp
// does not create the parent folder of file_: tests that place something there must do so first,
// and the others leave it to the store.
class JsonFileDefaultsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body. With an empty path, file_
        // would become relative and the test would write into the working directory.
        ASSERT_FALSE(scratch_.path().empty());
        dir_ = scratch_.path();
        file_ = dir_ / "wakecup" / "defaults.json";
    }
    void writeFile(const std::string& text) {
        // An ofstream does not create folders; without this the write would fail silently and the
        // test would run on a missing file.
        fs::create_directories(file_.parent_path());
        std::ofstream(file_) << text;
    }
    // A file that cannot be opened reads as an empty string, so a wrong path shows up as a failed
    // comparison with the expected text.
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    wakecup::testing::ScratchDirectory scratch_{"defaults"};
    fs::path dir_;
    fs::path file_;
};

TEST_F(JsonFileDefaultsTest, ValuesSurviveARestartWithTheirTypes) {
    {
        // The first store is destroyed before the second is built, so the values can reach the
        // second one through the file alone. The first set() also has to create the missing parent
        // folder.
        JsonFileDefaults defaults(file_);
        EXPECT_FALSE(defaults.object("ModeAvailable.keepAwake").has_value());  // no file yet
        defaults.set("ModeAvailable.keepAwake", false);
        defaults.set("count", std::int64_t{42});
        defaults.set("ratio", 0.5);
        defaults.set("name", std::string("cup"));
    }
    JsonFileDefaults reread(file_);
    // This compares an optional with false: an absent key gives an empty optional, which is not
    // equal to false, so a lost value cannot pass for a stored one.
    EXPECT_EQ(reread.boolValue("ModeAvailable.keepAwake"), false);
    EXPECT_EQ(reread.object("count"), platform::DefaultsValue(std::int64_t{42}));
    EXPECT_EQ(reread.object("ratio"), platform::DefaultsValue(0.5));
    EXPECT_EQ(reread.object("name"), platform::DefaultsValue(std::string("cup")));
    // Only the final file is left: the temporary one was renamed over it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()),
              1);
}

TEST_F(JsonFileDefaultsTest, UnknownEntriesAreKeptWhenWriting) {
    // An array, which object() does not return, and text under a key that is read as a Boolean. A
    // store that wrote back just the entries it understands would lose the first and might replace
    // the second.
    writeFile(R"({"other": [1, 2, 3], "ModeAvailable.keepAwake": "yes"})");
    JsonFileDefaults defaults(file_);
    EXPECT_FALSE(defaults.boolValue("ModeAvailable.keepAwake").has_value());  // text, not a Boolean
    EXPECT_FALSE(defaults.object("other").has_value());
    defaults.set("ModeAvailable.keepAwakeClosedLid", true);
    // Parsed directly and not through the store, which would hide the two entries it cannot
    // return.
    const auto json = nlohmann::json::parse(read(file_));
    EXPECT_EQ(json["other"], nlohmann::json::array({1, 2, 3}));
    EXPECT_EQ(json["ModeAvailable.keepAwake"], "yes");
    EXPECT_EQ(json["ModeAvailable.keepAwakeClosedLid"], true);
}

TEST_F(JsonFileDefaultsTest, ACorruptFileReadsEmptyAndIsMovedAsideAtTheFirstWrite) {
    // Cut off inside the word false, so the text as a whole is not valid JSON although the key is
    // complete.
    const std::string corrupt = "{\"ModeAvailable.keepAwake\": fal";
    writeFile(corrupt);
    JsonFileDefaults defaults(file_);
    EXPECT_FALSE(defaults.object("ModeAvailable.keepAwake").has_value());
    EXPECT_EQ(read(file_), corrupt);  // reading alone changes nothing

    defaults.set("ModeAvailable.keepAwake", true);
    ASSERT_FALSE(defaults.movedAsideTo().empty());
    EXPECT_EQ(read(defaults.movedAsideTo()), corrupt);
    // A second store must be able to read the new file, which shows that it was started afresh and
    // not appended to the broken text.
    EXPECT_EQ(JsonFileDefaults(file_).boolValue("ModeAvailable.keepAwake"), true);

    defaults.set("ModeAvailable.keepAwake", false);  // moved aside once only
    // By now file_ holds the valid settings of the first set(). Had the second one moved that file
    // aside too, movedAsideTo() would lead to those settings instead of the corrupt text.
    EXPECT_EQ(read(defaults.movedAsideTo()), corrupt);
}

TEST_F(JsonFileDefaultsTest, AnUnreadableLocationReadsAsEmpty) {
    fs::create_directories(file_);  // a directory where the file should be
    JsonFileDefaults defaults(file_);
    EXPECT_FALSE(defaults.object("anything").has_value());
}

// One way to make the settings file unusable. The test creates the parent folder and then calls
// make with the path of the file, where nothing exists yet.
struct UnusableFileCase {
    // Also becomes the last part of the test's name, so it must be unique in the list and consist
    // of letters, digits and underscores.
    const char* name;
    std::function<void(const fs::path&)> make;
    bool asAnotherUser = false;  // root reads everything, so the file's mode alone proves nothing
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would print the raw bytes of the parameter.
void PrintTo(const UnusableFileCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonFileDefaultsUnusableFile : public JsonFileDefaultsTest,
                                     public ::testing::WithParamInterface<UnusableFileCase> {};

// Runs file access as an unprivileged user (file-system identity of this thread only).
class FileAccessAsNobody {
  public:
    // Without root there is nothing to switch, since the file's mode already applies to the
    // process. As root, the tree is handed over first, while changing owners is still allowed; the
    // other user must own the folders to rename and create files in them.
    explicit FileAccessAsNobody(const fs::path& tree) {
        if (geteuid() != 0) {
            return;
        }
        for (const auto& entry : fs::recursive_directory_iterator(tree)) {
            // lchown changes a link itself, where chown would change the owner of what it points
            // to.
            EXPECT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
        }
        // The iteration yields what is inside the tree but not the tree's own folder.
        EXPECT_EQ(::lchown(tree.c_str(), kNobody, kNobody), 0);
        setfsgid(kNobody);
        // On Linux, moving the file-system user away from 0 also takes away the capabilities that
        // bypass file permissions, so mode 000 now refuses a read.
        setfsuid(kNobody);
        active_ = true;
    }
    ~FileAccessAsNobody() {
        // The real and effective users were left at 0, which is why the thread may switch back. If
        // the constructor returned early, there is nothing to undo.
        if (active_) {
            setfsuid(0);
            setfsgid(0);
        }
    }
    // A copy would restore root's identity when it is destroyed, while the first object still
    // counts on the other user.
    FileAccessAsNobody(const FileAccessAsNobody&) = delete;
    FileAccessAsNobody& operator=(const FileAccessAsNobody&) = delete;

  private:
    static constexpr uid_t kNobody = 65534;
    bool active_ = false;
};

TEST_P(JsonFileDefaultsUnusableFile, ReadsEmptyWithoutBlockingAndIsKeptAsideAtTheFirstWrite) {
    fs::create_directories(file_.parent_path());
    GetParam().make(file_);
    struct stat before{};
    // lstat looks at a link itself and not at its target. The check is fatal because an ASSERT
    // inside make leaves just the lambda, and the test would go on without a file.
    ASSERT_EQ(::lstat(file_.c_str(), &before), 0);

    fs::path aside;
    {
        // Declared before the store and therefore destroyed after it, so the store's whole life is
        // spent as the other user. The checks after the block run with the original identity
        // again.
        std::optional<FileAccessAsNobody> nobody;
        if (GetParam().asAnotherUser) {
            nobody.emplace(dir_);
        }
        JsonFileDefaults defaults(file_);
        EXPECT_FALSE(defaults.object("ModeAvailable.keepAwake").has_value());
        defaults.set("ModeAvailable.keepAwake", true);
        aside = defaults.movedAsideTo();
    }
    // The very same file (or link, or FIFO) was renamed aside, not overwritten or emptied.
    ASSERT_FALSE(aside.empty());
    struct stat after{};
    ASSERT_EQ(::lstat(aside.c_str(), &after), 0);
    // A rename keeps the inode number, while a copy would get a new one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    // symlink_status does not follow links, so a link left in place with new contents behind it
    // would fail here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file_)));
    EXPECT_EQ(JsonFileDefaults(file_).boolValue("ModeAvailable.keepAwake"), true);
}

// The entries defeat a plain read in different ways: opening a FIFO for reading waits for a
// writer, /dev/zero has no end, and others are too large, too deep, not permitted or not files at
// all.
INSTANTIATE_TEST_SUITE_P(
    Files, JsonFileDefaultsUnusableFile,
    ::testing::Values(
        UnusableFileCase{"fifo", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }},
        UnusableFileCase{"link_to_dev_zero",
                         [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
        UnusableFileCase{"sparse_gibibyte",
                         [](const fs::path& f) {
                             std::ofstream(f) << R"({"ModeAvailable.keepAwake": false})";
                             // Growing the file leaves a hole behind the JSON text: it reports
                             // 1,073,741,824 bytes but takes up hardly any disk space.
                             fs::resize_file(f, std::uintmax_t{1} << 30);
                         }},
        UnusableFileCase{"one_byte_over_the_limit",
                         [](const fs::path& f) {
                             std::string text = R"({"ModeAvailable.keepAwake": false})";
                             // Trailing spaces are valid JSON, so the size is the one reason to
                             // refuse this file. AFileJustWithinTheLimitIsRead uses the same text
                             // one byte shorter.
                             text.resize(kSmallFileLimit + 1, ' ');
                             std::ofstream(f) << text;
                         }},
        // Valid JSON under the size limit, nested past the depth limit.
        UnusableFileCase{"nested_400000_deep",
                         [](const fs::path& f) {
                             std::ofstream(f)
                                 << R"({"ModeAvailable.keepAwake": false, "x": )"
                                 << std::string(400000, '[') << std::string(400000, ']') << "}";
                         }},
        UnusableFileCase{"unreadable",
                         [](const fs::path& f) {
                             std::ofstream(f) << R"({"ModeAvailable.keepAwake": false})";
                             // Renaming depends on the permissions of the folder and not of the
                             // file, so a file that cannot be read can still be moved aside.
                             fs::permissions(f, fs::perms::none);
                         },
                         true},
        UnusableFileCase{"directory", [](const fs::path& f) { fs::create_directory(f); }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(BoundedJsonTest, NestingIsCountedOutsideStringsOnly) {
    // The limit is inclusive: exactly kJsonDepthLimit open brackets are accepted, and the extra
    // pair added below makes one level too many.
    const std::string atLimit =
        std::string(kJsonDepthLimit, '[') + std::string(kJsonDepthLimit, ']');
    EXPECT_FALSE(parseBoundedJson(atLimit).is_discarded());
    EXPECT_TRUE(parseBoundedJson("[" + atLimit + "]").is_discarded());
    // Brackets and escaped quotes inside strings do not nest.
    const auto document =
        parseBoundedJson(R"({"a": "\"[[[[", "b": ")" + std::string(1000, '{') + R"("})");
    // The first string begins with an escaped quote. A scan that took it for the end of the string
    // would count the four brackets after it and have inside and outside swapped from there on.
    ASSERT_TRUE(document.is_object());
    EXPECT_EQ(document["a"], "\"[[[[");
    // Broken text gives a discarded value and not an exception.
    EXPECT_TRUE(parseBoundedJson("{\"a\": tru").is_discarded());
}

TEST_F(JsonFileDefaultsTest, AFileJustWithinTheLimitIsRead) {
    std::string text = R"({"ModeAvailable.keepAwake": false})";
    // Pads the text with spaces to exactly the limit, the largest size that must still be read.
    text.resize(kSmallFileLimit, ' ');
    writeFile(text);
    EXPECT_EQ(JsonFileDefaults(file_).boolValue("ModeAvailable.keepAwake"), false);
}

TEST_F(JsonFileDefaultsTest, WritingThroughALinkReplacesWhatItPointsToAndKeepsTheLink) {
    struct Case {
        const char* what;
        fs::path link;        // relative to the test directory
        fs::path linkTarget;  // as stored in the link
        fs::path endsIn;      // relative to the test directory
        bool fileExists;
    };
    // A relative target is resolved from the folder of its link: from b/wakecup,
    // "../../dotfiles/b.json" goes up two levels to the test directory and ends in
    // dotfiles/b.json. The chain goes from c/wakecup/defaults.json to c/middle.json and from there
    // to dotfiles/c.json.
    const Case cases[] = {
        {"absolute", "a/wakecup/defaults.json", dir_ / "dotfiles/a.json", "dotfiles/a.json", true},
        {"relative", "b/wakecup/defaults.json", "../../dotfiles/b.json", "dotfiles/b.json", true},
        {"chain", "c/wakecup/defaults.json", "../../c/middle.json", "dotfiles/c.json", true},
        {"to a file not there yet", "d/wakecup/defaults.json", "../../dotfiles/d.json",
         "dotfiles/d.json", false},
    };
    // Made for all cases, so that in the last one just the file is missing and not its folder.
    fs::create_directories(dir_ / "dotfiles");
    fs::create_directories(dir_ / "c");
    fs::create_symlink("../dotfiles/c.json", dir_ / "c/middle.json");
    for (const auto& c : cases) {
        const auto link = dir_ / c.link;
        fs::create_directories(link.parent_path());
        fs::create_symlink(c.linkTarget, link);
        if (c.fileExists) {
            std::ofstream(dir_ / c.endsIn) << R"({"other": 1})";
        }
        // The store is gone at the end of this statement, so what the checks below find must have
        // been written by then.
        JsonFileDefaults(link).set("ModeAvailable.keepAwake", false);
        EXPECT_TRUE(fs::is_symlink(link)) << c.what;
        // The stored text must stay the same, so a relative link may not come back as an absolute
        // one.
        EXPECT_EQ(fs::read_symlink(link), c.linkTarget) << c.what;
        const auto json = nlohmann::json::parse(read(dir_ / c.endsIn), nullptr, false);
        // The fallback is the opposite of the value that was set, so a missing key fails. In the
        // next check, 1 shows that the earlier contents were kept, and 0 is right where no file
        // existed.
        EXPECT_EQ(json.value("ModeAvailable.keepAwake", true), false) << c.what;
        EXPECT_EQ(json.value("other", 0), c.fileExists ? 1 : 0) << c.what;
    }
}

TEST_F(JsonFileDefaultsTest, AWriteThatFailsLeavesThePreviousFileWhole) {
    writeFile(R"({"ModeAvailable.keepAwake": false})");
    JsonFileDefaults defaults(file_);
    {
        // No file may grow past 64 bytes: the new contents cannot be written.
        const wakecup::testing::FileSizeLimit limit(64);
        // If the limit were not in force, the write would succeed and the test would prove nothing
        // about failure.
        ASSERT_TRUE(limit.active());
        // The 200 characters of this value alone exceed 64 bytes, while the 34 bytes already on
        // disk would fit.
        defaults.set("name", std::string(200, 'x'));
    }

    EXPECT_EQ(read(file_), R"({"ModeAvailable.keepAwake": false})");
    EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()),
              1)
        << "no half-written temporary file is left";
    // The next write that can succeed stores everything.
    defaults.set("ModeAvailable.keepAwakeClosedLid", true);
    // The name was set while writing was impossible and not again later. Finding it here means
    // that the store kept it in memory and wrote it together with the next value.
    const JsonFileDefaults reread(file_);
    EXPECT_EQ(reread.object("name"), platform::DefaultsValue(std::string(200, 'x')));
    EXPECT_EQ(reread.boolValue("ModeAvailable.keepAwake"), false);
}

TEST(JsonFileDefaultsLocationTest, FollowsXdgConfigHomeThenHome) {
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    // Copied because the pointer from getenv may become invalid once setenv changes the variable.
    const std::string saved = savedXdg ? savedXdg : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(JsonFileDefaults::standardLocation(), fs::path("/tmp/xdg/wakecup/defaults.json"));
    // The XDG base directory rules accept absolute paths only, so a relative value counts as unset
    // and the location falls back to .config under HOME.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/alice", 1);
    EXPECT_EQ(JsonFileDefaults::standardLocation(),
              fs::path("/home/alice/.config/wakecup/defaults.json"));
    // An unset variable differs from an empty one, so it is removed again and not set to an empty
    // string.
    if (savedXdg) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
}  // namespace wakecup::linux_backend
