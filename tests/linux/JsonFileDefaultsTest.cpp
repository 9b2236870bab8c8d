#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/JsonFileDefaults.h"

namespace wakecup::linux_backend {
namespace {

namespace fs = std::filesystem;

class JsonFileDefaultsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "wakecup-defaults-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "wakecup" / "defaults.json";
    }
    void TearDown() override { fs::remove_all(dir_); }
    void writeFile(const std::string& text) {
        fs::create_directories(file_.parent_path());
        std::ofstream(file_) << text;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
    fs::path file_;
};

TEST_F(JsonFileDefaultsTest, ValuesSurviveARestartWithTheirTypes) {
    {
        JsonFileDefaults defaults(file_);
        EXPECT_FALSE(defaults.object("ModeAvailable.keepAwake").has_value());  // no file yet
        defaults.set("ModeAvailable.keepAwake", false);
        defaults.set("count", std::int64_t{42});
        defaults.set("ratio", 0.5);
        defaults.set("name", std::string("cup"));
    }
    JsonFileDefaults reread(file_);
    EXPECT_EQ(reread.boolValue("ModeAvailable.keepAwake"), false);
    EXPECT_EQ(reread.object("count"), platform::DefaultsValue(std::int64_t{42}));
    EXPECT_EQ(reread.object("ratio"), platform::DefaultsValue(0.5));
    EXPECT_EQ(reread.object("name"), platform::DefaultsValue(std::string("cup")));
    // Only the final file is left: the temporary one was renamed over it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()),
              1);
}

TEST_F(JsonFileDefaultsTest, UnknownEntriesAreKeptWhenWriting) {
    writeFile(R"({"other": [1, 2, 3], "ModeAvailable.keepAwake": "yes"})");
    JsonFileDefaults defaults(file_);
    EXPECT_FALSE(defaults.boolValue("ModeAvailable.keepAwake").has_value());  // text, not a Boolean
    EXPECT_FALSE(defaults.object("other").has_value());
    defaults.set("ModeAvailable.keepAwakeClosedLid", true);
    const auto json = nlohmann::json::parse(read(file_));
    EXPECT_EQ(json["other"], nlohmann::json::array({1, 2, 3}));
    EXPECT_EQ(json["ModeAvailable.keepAwake"], "yes");
    EXPECT_EQ(json["ModeAvailable.keepAwakeClosedLid"], true);
}

TEST_F(JsonFileDefaultsTest, ACorruptFileReadsEmptyAndIsMovedAsideAtTheFirstWrite) {
    const std::string corrupt = "{\"ModeAvailable.keepAwake\": fal";
    writeFile(corrupt);
    JsonFileDefaults defaults(file_);
    EXPECT_FALSE(defaults.object("ModeAvailable.keepAwake").has_value());
    EXPECT_EQ(read(file_), corrupt);  // reading alone changes nothing

    defaults.set("ModeAvailable.keepAwake", true);
    ASSERT_FALSE(defaults.movedAsideTo().empty());
    EXPECT_EQ(read(defaults.movedAsideTo()), corrupt);
    EXPECT_EQ(JsonFileDefaults(file_).boolValue("ModeAvailable.keepAwake"), true);

    defaults.set("ModeAvailable.keepAwake", false);  // moved aside once only
    EXPECT_EQ(read(defaults.movedAsideTo()), corrupt);
}

TEST_F(JsonFileDefaultsTest, AnUnreadableLocationReadsAsEmpty) {
    fs::create_directories(file_);  // a directory where the file should be
    JsonFileDefaults defaults(file_);
    EXPECT_FALSE(defaults.object("anything").has_value());
}

TEST(JsonFileDefaultsLocationTest, FollowsXdgConfigHomeThenHome) {
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = savedXdg ? savedXdg : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(JsonFileDefaults::standardLocation(), fs::path("/tmp/xdg/wakecup/defaults.json"));
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    setenv("HOME", "/home/alice", 1);
    EXPECT_EQ(JsonFileDefaults::standardLocation(),
              fs::path("/home/alice/.config/wakecup/defaults.json"));
    if (savedXdg) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
}  // namespace wakecup::linux_backend
