// SPDX-License-Identifier: MIT
// The lid levers' shared record and give-back rules, and the KDE configuration editor, on files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/linux/system/HolderProcess.h"
#include "platform/linux/system/KConfigText.h"
#include "platform/linux/system/LidLeverRecord.h"
#include "platform/linux/system/RecordedLidLever.h"
#include "support/ScratchDirectory.h"

namespace wakecup::linux_backend {
namespace {

using ::testing::ElementsAre;
using wakecup::testing::ScratchDirectory;

TEST(LidLeverRecordTest, SavesAndLoadsEverySettingWhateverItHolds) {
    ScratchDirectory dir;
    const LidLeverRecord record(dir / "state" / "wakecup" / "lever");
    const std::vector<LeverSetting> settings{
        {"[AC][HandleButtonEvents]lidAction", "1", "0"},
        {"button-lid-ac", std::nullopt, "'nothing'"},
        {"odd\tname\\", "line one\nline two", "\\t"},
        {"empty-before", "", "x"},
        {"given-back", "2", "0", true},
    };
    ASSERT_TRUE(record.save(settings));
    const auto loaded = record.load();
    EXPECT_EQ(loaded.status, LidLeverRecord::Status::read);
    EXPECT_EQ(loaded.settings, settings);

    struct stat info{};
    ASSERT_EQ(::stat((dir / "state" / "wakecup").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(record.file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_THAT(wakecup::testing::namesIn(dir / "state" / "wakecup"), ElementsAre("lever"));

    EXPECT_TRUE(record.clear());
    EXPECT_EQ(record.load().status, LidLeverRecord::Status::none);
    EXPECT_TRUE(record.clear());
}

// The earlier format has no field for the value that was set, so loading has to supply it: "unset"
// yields "u 0", and "i 1" yields "i 0", keeping the type letter.
TEST(LidLeverRecordTest, ReadsEarlierXfconfRecordsAndSkipsDamagedLines) {
    ScratchDirectory dir;
    dir.write("record",
              "/xfce4-power-manager/lid-action-on-ac unset\n"
              "/xfce4-power-manager/lid-action-on-battery i 1\n"
              "garbage without fields\n"
              "a\t=1\n"           // too few fields
              "a\tx1\t=0\n"       // neither set nor unset
              "a\t=bad\\q\t=0\n"  // unknown escape
              "\t=1\t=0\n");      // no location
    const auto loaded = LidLeverRecord(dir / "record").load();
    // Five of the seven lines are dropped, yet the status stays read: a damaged line costs that
    // line, not the settings beside it.
    EXPECT_EQ(loaded.status, LidLeverRecord::Status::read);
    EXPECT_THAT(
        loaded.settings,
        ElementsAre(LeverSetting{"/xfce4-power-manager/lid-action-on-ac", std::nullopt, "u 0"},
                    LeverSetting{"/xfce4-power-manager/lid-action-on-battery", "i 1", "i 0"}));
}

// Each of these would stall or swell a plain read; each must come back at once as unusable,
// and a later save must still put a real record in its place.
TEST(LidLeverRecordTest, AFifoADeviceOrAHugeFileIsNoRecordAndIsReplacedBySave) {
    ScratchDirectory dir;
    const std::map<std::string, std::function<void(const std::filesystem::path&)>> makers{
        {"fifo", [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"zero", [](const auto& path) { std::filesystem::create_symlink("/dev/zero", path); }},
        {"sparse",
         [](const auto& path) {
             const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
             ASSERT_GE(fd, 0);
             // The shift is done in off_t because 8 << 30 does not fit in a 32-bit int.
             ASSERT_EQ(::ftruncate(fd, off_t{8} << 30), 0);  // 8 GiB, no blocks
             ::close(fd);
         }},
        {"directory", [](const auto& path) { std::filesystem::create_directory(path); }},
    };
    for (const auto& [name, make] : makers) {
        SCOPED_TRACE(name);
        const auto file = dir / name;
        make(file);
        const LidLeverRecord record(file);
        EXPECT_EQ(record.load().status, LidLeverRecord::Status::unusable);
        if (name == "directory") {
            // A directory can't be replaced by a file, so save() must report failure here rather
            // than claim that a record exists.
            EXPECT_FALSE(record.save({{"k", "1", "0"}}));
            continue;
        }
        // For the symlink, save() has to replace the link itself. Writing through it would feed
        // /dev/zero, which discards the data, and the load below would find no setting.
        ASSERT_TRUE(record.save({{"k", "1", "0"}}));
        EXPECT_THAT(record.load().settings, ElementsAre(LeverSetting{"k", "1", "0"}));
    }
}

// An in-memory desktop whose settings the tests change behind the lever's back.
class MemoryLever final : public RecordedLidLever {
  public:
    // The store is borrowed, not copied, so it must outlive the lever. A second lever on the same
    // store and record file can then play the next run.
    MemoryLever(std::filesystem::path record, std::map<std::string, std::string>& store)
        : RecordedLidLever(std::move(record)), store_(store) {}

    bool handles(const platform::LidSwitchHolder&) const override { return true; }

    bool applyWorks = true;
    std::vector<std::string> failWrites;
    std::vector<std::string> lostWrites;
    // Counts calls to apply() in both directions, including those that return false.
    int applied = 0;

  protected:
    std::optional<std::vector<Target>> targets() override {
        return std::vector<Target>{{"ac", "0"}, {"battery", "0"}};
    }
    Value read(const std::string& location) override {
        const auto found = store_.find(location);
        return {true, found == store_.end() ? std::nullopt : std::optional(found->second)};
    }
    bool write(const std::string& location, const std::optional<std::string>& value) override {
        if (std::find(failWrites.begin(), failWrites.end(), location) != failWrites.end()) {
            return false;
        }
        if (std::find(lostWrites.begin(), lostWrites.end(), location) != lostWrites.end()) {
            return true;  // accepted, never stored
        }
        value ? void(store_[location] = *value) : void(store_.erase(location));
        return true;
    }
    bool apply(bool /*engaging*/) override {
        ++applied;
        return applyWorks;
    }

  private:
    std::map<std::string, std::string>& store_;
};

// The starting store covers three cases: "ac" has a value to restore, "battery" is absent and must
// be removed again, and "other" must never change.
class RecordedLidLeverTest : public ::testing::Test {
  protected:
    std::filesystem::path record() const { return dir / "record"; }
    ScratchDirectory dir;
    std::map<std::string, std::string> store{{"ac", "1"}, {"other", "5"}};
};

TEST_F(RecordedLidLeverTest, EngagesGivesBackAndAfterACrashTheNextRunGivesBack) {
    {
        MemoryLever lever(record(), store);
        ASSERT_TRUE(lever.engage());
        EXPECT_EQ(store, (std::map<std::string, std::string>{
                             {"ac", "0"}, {"battery", "0"}, {"other", "5"}}));
        EXPECT_THAT(
            LidLeverRecord(record()).load().settings,
            ElementsAre(LeverSetting{"ac", "1", "0"}, LeverSetting{"battery", std::nullopt, "0"}));
    }  // gone without release(): a crash
    MemoryLever nextRun(record(), store);
    // This lever never engaged, so what it gives back can come only from the record file: "ac"
    // returns from 0 to 1 and "battery" is erased.
    EXPECT_TRUE(nextRun.release());
    EXPECT_EQ(store, (std::map<std::string, std::string>{{"ac", "1"}, {"other", "5"}}));
    EXPECT_EQ(LidLeverRecord(record()).load().status, LidLeverRecord::Status::none);
    EXPECT_TRUE(nextRun.release());  // nothing left
}

// A setting is given back only while it still holds the recorded "0". Here "ac" is "32" and
// "battery" is gone, so both stay as they are, and release() still succeeds.
TEST_F(RecordedLidLeverTest, ASettingThePersonChangedMeanwhileIsKept) {
    MemoryLever lever(record(), store);
    ASSERT_TRUE(lever.engage());
    store["ac"] = "32";      // the person chose "lock screen"
    store.erase("battery");  // and reset this one
    EXPECT_TRUE(lever.release());
    EXPECT_EQ(store, (std::map<std::string, std::string>{{"ac", "32"}, {"other", "5"}}));
    EXPECT_EQ(lever.applied, 1);  // nothing written back, nothing to apply
}

TEST_F(RecordedLidLeverTest, AChangeTheDesktopDidNotTakeIsTakenBack) {
    MemoryLever lever(record(), store);
    lever.applyWorks = false;
    EXPECT_FALSE(lever.engage());
    EXPECT_EQ(store, (std::map<std::string, std::string>{{"ac", "1"}, {"other", "5"}}));
    // A desktop that takes nothing did not take the give-back either: it stays recorded.
    EXPECT_EQ(LidLeverRecord(record()).load().settings.size(), 2u);
    lever.applyWorks = true;
    EXPECT_TRUE(lever.release());
    EXPECT_EQ(LidLeverRecord(record()).load().status, LidLeverRecord::Status::none);
}

// After the failed release "battery" is gone again, but "ac" still holds "0" with "1" on record.
// The second engage reads that "0"; recording it as the earlier value would lose the person's "1"
// for good.
TEST_F(RecordedLidLeverTest, WhatCouldNotBeGivenBackStaysRecordedAndAReEngageKeepsTheOriginal) {
    MemoryLever lever(record(), store);
    ASSERT_TRUE(lever.engage());
    lever.failWrites = {"ac"};
    EXPECT_FALSE(lever.release());
    EXPECT_THAT(LidLeverRecord(record()).load().settings,
                ElementsAre(LeverSetting{"ac", "1", "0"}));
    // Engaged again before the give-back worked: the person's "1" is still what comes back.
    lever.failWrites.clear();
    ASSERT_TRUE(lever.engage());
    EXPECT_TRUE(lever.release());
    EXPECT_EQ(store, (std::map<std::string, std::string>{{"ac", "1"}, {"other", "5"}}));
}

// A record left by an earlier run, then engaged again: whatever the person set since that run
// wrote its value is theirs, and is what a later give-back restores.
TEST_F(RecordedLidLeverTest, AReEngageRecordsWhatThePersonSetSinceTheLeftoverRecord) {
    struct Case {
        const char* name;
        std::optional<std::string> acNow;  // "ac" when engaged again (absent: unset)
        std::optional<std::string> restored;
    };
    const std::vector<Case> cases{
        {"still ours", "0", "1"},
        {"the person chose another", "32", "32"},
        {"the person reset it", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store = {{"ac", "1"}, {"other", "5"}};
        ASSERT_TRUE(LidLeverRecord(record()).save({{"ac", "1", "0"}}));
        store["ac"] = "0";  // what the earlier run wrote
        c.acNow ? void(store["ac"] = *c.acNow) : void(store.erase("ac"));
        MemoryLever lever(record(), store);
        ASSERT_TRUE(lever.engage());
        EXPECT_THAT(LidLeverRecord(record()).load().settings,
                    ElementsAre(LeverSetting{"ac", c.restored, "0"},
                                LeverSetting{"battery", std::nullopt, "0"}));
        EXPECT_TRUE(lever.release());
        EXPECT_EQ(store.count("ac") ? std::optional(store["ac"]) : std::nullopt, c.restored);
        EXPECT_EQ(store.count("battery"), 0u);
    }
}

TEST_F(RecordedLidLeverTest, AGiveBackTheDesktopDidNotTakeStaysRecordedUntilItDoes) {
    const std::map<std::string, std::string> original = store;
    MemoryLever lever(record(), store);
    ASSERT_TRUE(lever.engage());
    lever.applyWorks = false;
    EXPECT_FALSE(lever.release());
    EXPECT_EQ(store, original);  // written back, but not taken
    const std::vector<LeverSetting> pending{{"ac", "1", "0", true},
                                            {"battery", std::nullopt, "0", true}};
    EXPECT_EQ(LidLeverRecord(record()).load().settings, pending);
    EXPECT_FALSE(lever.release());  // the next Off, or the next start, tries again
    EXPECT_EQ(LidLeverRecord(record()).load().settings, pending);

    // Engaged again meanwhile: the person's values are still what comes back.
    lever.applyWorks = true;
    ASSERT_TRUE(lever.engage());
    EXPECT_THAT(
        LidLeverRecord(record()).load().settings,
        ElementsAre(LeverSetting{"ac", "1", "0"}, LeverSetting{"battery", std::nullopt, "0"}));
    lever.applyWorks = false;
    EXPECT_FALSE(lever.release());
    store["ac"] = "32";  // the person chose another action before it was taken
    lever.applyWorks = true;
    const int appliedBefore = lever.applied;
    EXPECT_TRUE(lever.release());
    EXPECT_EQ(lever.applied, appliedBefore + 1);
    EXPECT_EQ(store, (std::map<std::string, std::string>{{"ac", "32"}, {"other", "5"}}));
    EXPECT_EQ(LidLeverRecord(record()).load().status, LidLeverRecord::Status::none);
}

TEST_F(RecordedLidLeverTest, AWriteThatDoesNotReadBackIsNeitherInForceNorForgotten) {
    const std::map<std::string, std::string> original = store;
    MemoryLever lever(record(), store);
    lever.lostWrites = {"battery"};
    EXPECT_FALSE(lever.engage());
    EXPECT_EQ(store, original);
    EXPECT_EQ(LidLeverRecord(record()).load().status, LidLeverRecord::Status::none);

    lever.lostWrites.clear();
    ASSERT_TRUE(lever.engage());
    lever.lostWrites = {"ac"};
    EXPECT_FALSE(lever.release());
    EXPECT_EQ(store.at("ac"), "0");
    EXPECT_THAT(LidLeverRecord(record()).load().settings,
                ElementsAre(LeverSetting{"ac", "1", "0"}));
    lever.lostWrites.clear();
    EXPECT_TRUE(lever.release());
    EXPECT_EQ(store, original);
}

TEST_F(RecordedLidLeverTest, HoldsTellsWhetherWhatWasWrittenIsStillInForce) {
    MemoryLever lever(record(), store);
    EXPECT_EQ(lever.holds(), std::nullopt);
    ASSERT_TRUE(lever.engage());
    EXPECT_EQ(lever.holds(), true);
    store["battery"] = "1";  // the person chose suspend on battery
    EXPECT_EQ(lever.holds(), false);
    store["battery"] = "0";
    lever.applyWorks = false;
    EXPECT_FALSE(lever.release());
    EXPECT_EQ(lever.holds(), std::nullopt);  // a give-back pending is not engaged
    lever.applyWorks = true;
    EXPECT_TRUE(lever.release());
    EXPECT_EQ(lever.holds(), std::nullopt);
}

TEST_F(RecordedLidLeverTest, AnUnreadableRecordGivesNothingBackAndDoesNotBlock) {
    ASSERT_EQ(::mkfifo(record().c_str(), 0600), 0);
    MemoryLever lever(record(), store);
    // With no readable settings there is nothing known to give back, which counts as success.
    EXPECT_TRUE(lever.release());
    EXPECT_EQ(store, (std::map<std::string, std::string>{{"ac", "1"}, {"other", "5"}}));
    EXPECT_TRUE(lever.engage());  // the FIFO is replaced by a real record
    EXPECT_TRUE(lever.release());
    EXPECT_EQ(store, (std::map<std::string, std::string>{{"ac", "1"}, {"other", "5"}}));
}

// Setting a value and setting it back, or adding a key and removing it, gives the same bytes.
TEST(KConfigTextTest, EditsRoundTripByteForByte) {
    // "[AC]" is also the beginning of a longer group name, and the last entry has spaces around
    // "=" and a CRLF ending, which an edit must preserve.
    const std::string profiles =
        "[AC]\nicon=battery-charging\n\n[AC][HandleButtonEvents]\nlidAction=1\n"
        "powerButtonAction=16\n\n[Battery][HandleButtonEvents]\npowerButtonAction=16\n\n"
        "[LowBattery][HandleButtonEvents]\nlidAction = 32\r\n";
    struct Case {
        std::string group;
        std::string key;
        std::optional<std::string> before;
        std::string after;  // the text once set to "0"
    };
    // In turn: a value replaced in place; a key added after its group's last entry, before the
    // blank line; a value replaced between its spaces and CRLF; and a missing group appended after
    // a new blank line.
    const std::vector<Case> cases{
        {"[AC][HandleButtonEvents]", "lidAction", "1",
         "lidAction=0\npowerButtonAction=16\n\n[Battery]"},
        {"[Battery][HandleButtonEvents]", "lidAction", std::nullopt,
         "[Battery][HandleButtonEvents]\npowerButtonAction=16\nlidAction=0\n\n[LowBattery]"},
        {"[LowBattery][HandleButtonEvents]", "lidAction", "32", "lidAction = 0\r\n"},
        {"[AC][SuspendAndShutdown]", "LidAction", std::nullopt,
         "lidAction = 32\r\n\n[AC][SuspendAndShutdown]\nLidAction=0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        KConfigText config(profiles);
        EXPECT_EQ(config.value(c.group, c.key), c.before);
        config.set(c.group, c.key, "0");
        EXPECT_EQ(config.value(c.group, c.key), "0");
        EXPECT_NE(config.text().find(c.after), std::string::npos) << config.text();
        // A key that was absent is undone by removal. In the last case that must also take away
        // the added header and blank line, or the bytes would differ.
        c.before ? config.set(c.group, c.key, *c.before) : config.remove(c.group, c.key);
        EXPECT_EQ(config.text(), profiles);
    }
    // A file that does not exist yet comes back empty.
    KConfigText empty("");
    empty.set("[AC][SuspendAndShutdown]", "LidAction", "0");
    EXPECT_EQ(empty.text(), "[AC][SuspendAndShutdown]\nLidAction=0\n");
    empty.remove("[AC][SuspendAndShutdown]", "LidAction");
    EXPECT_EQ(empty.text(), "");
}

TEST(HolderProcessTest, NamesTheExecutableAndTellsLoadedLibraries) {
    ScratchDirectory proc;
    std::filesystem::create_directories(proc / "42");
    // Linux appends " (deleted)" to this link once the running executable has been unlinked, for
    // instance by an upgrade. The suffix must be dropped, and the link read without following it,
    // since its target need not exist.
    std::filesystem::create_symlink("/usr/libexec/gsd-power (deleted)", proc / "42" / "exe");
    proc.write("42/maps", "7f00-7f01 r-xp 0 08:01 1 /usr/lib/x86_64-linux-gnu/libKF5Solid.so.5\n");
    std::filesystem::create_directories(proc / "43");
    // The name has 35 characters, while the kernel's short process name stops at 15, so the full
    // name has to come from the exe link.
    std::filesystem::create_symlink(
        "/usr/lib/x86_64-linux-gnu/libexec/org_kde_powerdevil_with_a_long_name",
        proc / "43" / "exe");
    EXPECT_EQ(processProgram(42, proc.path()), "gsd-power");
    EXPECT_EQ(processProgram(43, proc.path()), "org_kde_powerdevil_with_a_long_name");
    EXPECT_EQ(processProgram(44, proc.path()), "");
    EXPECT_EQ(processProgram(0, proc.path()), "");
    EXPECT_EQ(processMaps(42, "libKF5", proc.path()), true);
    EXPECT_EQ(processMaps(42, "libKF6", proc.path()), false);
    // Process 43 has no maps file, so the answer is unknown, which must not be mistaken for "not
    // loaded".
    EXPECT_EQ(processMaps(43, "libKF5", proc.path()), std::nullopt);
    // This very process, through the real /proc.
    EXPECT_EQ(processProgram(static_cast<std::uint32_t>(::getpid())), "system_lid_lever_test");
}

}  // namespace
}  // namespace wakecup::linux_backend
