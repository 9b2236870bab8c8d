// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/Autostart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace wakecup::linux_backend {
namespace {

namespace fs = std::filesystem;

// Checks how two desktop entries, the person's own and the system's, decide whether the program
// starts at login, and how switching this on or off changes the person's entry alone. The first
// tests work on texts: autostartEnabled reads the state, userAutostartEntry gives the person's
// next entry, and withDesktopEntryKey edits a single key. The AutostartFiles tests then run the
// same steps through the Autostart class on real folders. Both parts share the two system texts
// below and compare whole texts, so the order of keys and the blank lines matter.
const std::string kSystem =
    "[Desktop "
    "Entry]\nType=Application\nName=wakecup\nExec=wakecup\nX-GNOME-Autostart-enabled=true\n"
    "\n[Desktop Action off]\nName=Off\nExec=wakecup off\n";

// The same entry with Hidden=true as the last key of the main group, before the blank line. It is
// also the exact text expected when the package's entry is turned off, so the two constants must
// be changed together.
const std::string kSystemHidden =
    "[Desktop "
    "Entry]\nType=Application\nName=wakecup\nExec=wakecup\nX-GNOME-Autostart-enabled=true\n"
    "Hidden=true\n\n[Desktop Action off]\nName=Off\nExec=wakecup off\n";

struct Case {
    const char* name;
    // The person's entry comes first and the system's second; nullopt stands for an entry that
    // does not exist.
    AutostartEntries entries;
    bool enabledBefore;
    bool turnOn;
    // nullopt: the person's entry is removed.
    std::optional<std::string> userAfter;
};

TEST(Autostart, OverrideTable) {
    const std::string userHidden = "[Desktop Entry]\nName=wakecup\nExec=wakecup\nHidden=true\n";
    // Has no Hidden key: the GNOME key alone must count as off.
    const std::string gnomeOff = "[Desktop Entry]\nExec=wakecup\nX-GNOME-Autostart-enabled=false\n";
    const std::string userOwn = "[Desktop Entry]\nExec=/opt/wakecup --x\n";
    // The person's entry replaces the system's as a whole. Turning off therefore hides the
    // person's entry or, without one, a copy of the system's. Turning on removes the person's
    // entry if the system's then takes effect by itself; otherwise an entry with Hidden=false is
    // needed, or a new one if neither exists.
    const Case cases[] = {
        {"package entry, turned off: a hidden copy",
         {std::nullopt, kSystem},
         true,
         false,
         kSystemHidden},
        {"package entry, on again: nothing to write",
         {std::nullopt, kSystem},
         true,
         true,
         std::nullopt},
        {"hidden override, turned on: removed", {userHidden, kSystem}, false, true, std::nullopt},
        {"hidden override, off again: kept as it is",
         {userHidden, kSystem},
         false,
         false,
         userHidden},
        {"GNOME's off counts as off; on removes it",
         {gnomeOff, kSystem},
         false,
         true,
         std::nullopt},
        {"own entry of the person, turned off: hidden",
         {userOwn, kSystem},
         true,
         false,
         "[Desktop Entry]\nExec=/opt/wakecup --x\nHidden=true\n"},
        {"no system entry, own hidden entry, on: shown again, not removed",
         {userHidden, std::nullopt},
         false,
         true,
         "[Desktop Entry]\nName=wakecup\nExec=wakecup\nHidden=false\n"},
        {"hidden system entry, on: an override that shows it",
         {std::nullopt, kSystemHidden},
         false,
         true,
         "[Desktop Entry]\nType=Application\nName=wakecup\nExec=wakecup\n"
         "X-GNOME-Autostart-enabled=true\nHidden=false\n\n[Desktop Action off]\nName=Off\n"
         "Exec=wakecup off\n"},
        {"nothing at all, on: an entry made from nothing",
         {std::nullopt, std::nullopt},
         false,
         true,
         "[Desktop Entry]\nType=Application\nName=wakecup\nExec=/tree/wakecup\n"
         "Icon=io.github.wakecup\nTerminal=false\nNoDisplay=true\n"},
        {"nothing at all, off: nothing", {std::nullopt, std::nullopt}, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(autostartEnabled(c.entries), c.enabledBefore);
        // The program path matters just in the row where both entries are missing; in the others
        // an existing Exec line is kept.
        const auto after = userAutostartEntry(c.entries, c.turnOn, "/tree/wakecup");
        EXPECT_EQ(after, c.userAfter);
        // Feeds the result back in with the same system entry, so each row is checked by its
        // effect as well as by its text.
        EXPECT_EQ(autostartEnabled({after, c.entries.system}), c.turnOn);
    }
}

TEST(Autostart, KeyIsSetInTheMainGroupOnly) {
    // The action group's keys stay; the main group's Hidden is replaced, not doubled.
    const std::string entry =
        "[Desktop Entry]\nHidden = false\nName=w\n[Desktop Action a]\nHidden=x\n";
    // The input has spaces around the equals sign, which the format allows, so the key must be
    // recognized in that form too.
    EXPECT_EQ(withDesktopEntryKey(entry, "Hidden", "true"),
              "[Desktop Entry]\nHidden=true\nName=w\n[Desktop Action a]\nHidden=x\n");
    // A key that only starts like it is another key.
    EXPECT_EQ(withDesktopEntryKey("[Desktop Entry]\nHiddenX=1", "Hidden", "true"),
              "[Desktop Entry]\nHiddenX=1\nHidden=true\n");
    // No main group: one is added before the others.
    EXPECT_EQ(withDesktopEntryKey("[Other]\nA=1\n", "Hidden", "true"),
              "[Desktop Entry]\nHidden=true\n[Other]\nA=1\n");
    // Hidden counts in the main group alone; the same key in another group does not turn the entry
    // off.
    EXPECT_TRUE(autostartEnabled({std::string("[Desktop Entry]\n[Other]\nHidden=true\n"), {}}));
}

TEST(Autostart, AMadeEntryQuotesTheProgram) {
    const auto made = [](std::string_view program) {
        // With neither entry present, the entry is made from nothing, and its Exec line comes from
        // the program path.
        const auto entry = userAutostartEntry({}, true, program).value_or("");
        // Skips the five characters of "Exec=", so that just the value up to the end of the line
        // is returned.
        const auto start = entry.find("Exec=") + 5;
        return entry.substr(start, entry.find('\n', start) - start);
    };
    EXPECT_EQ(made("/usr/local/bin/wakecup"), "/usr/local/bin/wakecup");
    // A space would split the command into two arguments, so the whole path is put in quotes; the
    // plain path above needs none.
    EXPECT_EQ(made("/home/a b/wakecup"), "\"/home/a b/wakecup\"");
    // \\$ in the file is \$ for the Exec rules, a plain $ in the command; % is doubled.
    EXPECT_EQ(made("/x/$HOME/50%"), "\"/x/\\\\$HOME/50%%\"");
}

// Puts real folders in place of the ones used at login: home/autostart for the person, and etc1
// and etc2 as system folders in order of precedence. SetUp leaves home/autostart out, so set() has
// to create it.
class AutostartFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time apart. Ids are reused, so
        // anything an earlier run left under the same name is removed first.
        root_ = fs::temp_directory_path() / ("wakecup-autostart-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "etc1");
        fs::create_directories(root_ / "etc2");
    }
    void TearDown() override { fs::remove_all(root_); }
    static void write(const fs::path& path, const std::string& text) {
        std::ofstream(path) << text;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    Autostart autostart() const {
        return {root_ / "home/autostart", {root_ / "etc1", root_ / "etc2"}, "/tree/wakecup"};
    }
    fs::path root_;
};

TEST_F(AutostartFiles, OffWritesAHiddenOverrideAndOnRemovesIt) {
    // The first system directory that has the entry is the one in force.
    write(root_ / "etc2" / Autostart::kEntryName, kSystem);
    // etc1 exists but is empty, so the search has to go on to etc2.
    auto entry = autostart();
    EXPECT_TRUE(entry.enabled());
    ASSERT_TRUE(entry.set(false));
    EXPECT_FALSE(entry.enabled());
    EXPECT_EQ(read(entry.userEntry()), kSystemHidden);
    EXPECT_FALSE(fs::exists(entry.userEntry().string() + ".part"));
    ASSERT_TRUE(entry.set(true));
    EXPECT_TRUE(entry.enabled());
    // Removing the override is enough, because the system entry is not hidden and takes effect
    // again.
    EXPECT_FALSE(fs::exists(entry.userEntry()));
}

TEST_F(AutostartFiles, AFailedWriteSaysSoAndChangesNothing) {
    write(root_ / "etc1" / Autostart::kEntryName, kSystem);
    // A file where the directory should be: no entry can be written, not even by root.
    fs::create_directories(root_ / "home");
    write(root_ / "home/autostart", "");
    auto entry = autostart();
    std::string problem;
    EXPECT_FALSE(entry.set(false, &problem));
    // The message must mention the path that could not be used, so that the person can find the
    // cause.
    EXPECT_NE(problem.find("autostart"), std::string::npos) << problem;
    // The state comes from the entries on disk and not from the last request: the system entry in
    // etc1 is still in force.
    EXPECT_TRUE(entry.enabled());
}

}  // namespace
}  // namespace wakecup::linux_backend
