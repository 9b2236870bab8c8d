/*
 * Checks a pmset-like helper at three levels: how its arguments are parsed, how the built program
 * exits and complains when run as a child process, and how its functions write, remove and
 * evaluate a logind drop-in file. The file tests pass a temporary directory as the root, so the
 * paths they check lie beneath it. The last group hands runDisableSleep a System made of lambdas
 * whose counters and scripted answers live in the fixture. That makes the sequence of writing,
 * reloading, polling and taking back observable without a real logind.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "LidSwitch.h"
#include "TempDirectory.h"

namespace wakecup::helper {
namespace {

using linux_backend::testing::TempDirectory;
namespace fs = std::filesystem;

// Has no leading slash because it is joined to a temporary root with `/`; an absolute path on the
// right would make std::filesystem drop the root and point at the real /run.
const std::string kDropIn = "run/systemd/logind.conf.d/90-wakecup-lid.conf";

TEST(PmsetArguments, AcceptsExactlyTheThreeCommands) {
    using Args = std::vector<std::string_view>;
    // Matching is by whole string and exact count: "01" and "1 " are refused although both read as
    // the number 1, and a valid triple followed by a fourth argument is refused too.
    const std::pair<Args, std::optional<Command>> cases[] = {
        {{"-a", "disablesleep", "1"}, Command::disableSleep},
        {{"-a", "disablesleep", "0"}, Command::restoreSleep},
        {{"displaysleepnow"}, Command::displaySleepNow},
        {{}, std::nullopt},
        {{"-a"}, std::nullopt},
        {{"-a", "disablesleep"}, std::nullopt},
        {{"-a", "disablesleep", "2"}, std::nullopt},
        {{"-a", "disablesleep", "01"}, std::nullopt},
        {{"-a", "disablesleep", "1 "}, std::nullopt},
        {{"-a", "disablesleep", ""}, std::nullopt},
        {{"-a", "disablesleep", "1", "-a"}, std::nullopt},
        {{"-b", "disablesleep", "1"}, std::nullopt},
        {{"-c", "disablesleep", "0"}, std::nullopt},
        {{"disablesleep", "1"}, std::nullopt},
        {{"-a", "displaysleepnow"}, std::nullopt},
        {{"displaysleepnow", "now"}, std::nullopt},
        {{"DISPLAYSLEEPNOW"}, std::nullopt},
        {{"--help"}, std::nullopt},
    };
    for (const auto& [arguments, expected] : cases) {
        // Brackets keep empty strings and trailing spaces visible in a failure message: the row
        // with "1 " shows as [-a][disablesleep][1 ].
        std::string shown;
        for (auto a : arguments) {
            shown += "[" + std::string(a) + "]";
        }
        EXPECT_EQ(parseArguments(arguments), expected) << shown;
    }
}

struct Run {
    // Stays -1 when popen fails and is set to -1 when the child did not exit normally; real exit
    // codes run from 0 to 255, so no expected status can match it by accident.
    int status = -1;
    std::string error;
};

// Runs the built helper with `arguments`, optionally as an unprivileged user.
Run runHelper(const std::vector<std::string>& arguments, bool unprivileged = false) {
    std::vector<std::string> command;
    if (unprivileged) {
        // setpriv changes the ids and then executes the rest of the command line, so it has to
        // come before the helper's path. Changing ids needs privilege, so this form is for tests
        // that run as root.
        command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    command.push_back(WAKECUP_PMSET_PATH);
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string line;
    for (const auto& part : command) {
        // Single quotes make the shell pass each part on unchanged, including empty parts and
        // spaces. A part must not contain a single quote itself, as that would end the quoting.
        line += "'" + part + "' ";
    }
    // The shell applies redirections from left to right: stderr first takes the pipe that stdout
    // points to, then stdout moves to /dev/null. In the reverse order both would end in /dev/null
    // and run.error would stay empty.
    line += "2>&1 >/dev/null </dev/null";
    Run run;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) {
        return run;
    }
    char buffer[256];
    // Draining the pipe to its end before pclose lets the child finish writing. A line longer than
    // 255 characters arrives in pieces, which the appending joins again.
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        run.error += buffer;
    }
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not an exit code: on Linux an exit with 2 arrives as 0x200, and
    // WEXITSTATUS turns it back into 2.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(PmsetProgram, AnythingElseIsExitTwoWithOneUsageLine) {
    const std::vector<std::vector<std::string>> invalid = {
        {}, {"-a", "disablesleep", "2"}, {"displaysleepnow", "x"}, {"sleepnow"}, {"-a"}};
    for (const auto& arguments : invalid) {
        const auto run = runHelper(arguments);
        EXPECT_EQ(run.status, 2);
        // Comparing the whole of stderr, not searching it, makes a second line or a stray warning
        // fail as well.
        EXPECT_EQ(run.error, std::string(kUsage) + "\n");
    }
}

TEST(PmsetProgram, RefusesDisableSleepWhenNotRoot) {
    // An ordinary user already lacks root and could not use setpriv to change ids, so the helper
    // is run directly. The loop below covers a test run started by root.
    if (::geteuid() != 0) {
        const auto run = runHelper({"-a", "disablesleep", "1"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.error, "pmset: disablesleep must run as root\n");
        return;
    }
    for (const char* setting : {"1", "0"}) {
        const auto run = runHelper({"-a", "disablesleep", setting}, true);
        EXPECT_EQ(run.status, 1) << setting;
        EXPECT_EQ(run.error, "pmset: disablesleep must run as root\n") << setting;
    }
}

TEST(PmsetDropIn, WritesTheExactFileAndCreatesItsDirectory) {
    TempDirectory root;
    ASSERT_TRUE(writeDropIn(root.string()));
    EXPECT_EQ(root.read(kDropIn),
              "[Login]\n"
              "HandleLidSwitch=ignore\n"
              "HandleLidSwitchExternalPower=ignore\n"
              "HandleLidSwitchDocked=ignore\n");
    struct stat info {};
    ASSERT_EQ(::stat((root.path() / kDropIn).c_str(), &info), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so 0100644
    // compares as 0644 while 0104644 would fail.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // Nothing but the drop-in is left in the directory.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root.path() / "run/systemd/logind.conf.d")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"90-wakecup-lid.conf"});
}

TEST(PmsetDropIn, ReplacesAnOldFileByRenameNotInPlace) {
    TempDirectory root;
    root.write(kDropIn, "[Login]\nHandleLidSwitch=half-writ");
    // A second name for the old file shows whether its bytes were overwritten.
    const auto oldCopy = root.path() / "old-link";
    fs::create_hard_link(root.path() / kDropIn, oldCopy);
    ASSERT_TRUE(writeDropIn(root.string()));
    EXPECT_EQ(root.read("old-link"), "[Login]\nHandleLidSwitch=half-writ");
    EXPECT_EQ(root.read(kDropIn), std::string(kDropInText));
    // Compares device and inode, not content, so it shows that the drop-in's name now belongs to a
    // different file.
    EXPECT_FALSE(fs::equivalent(oldCopy, root.path() / kDropIn));
}

TEST(PmsetDropIn, RemoveDeletesAndIsTrueWhenAlreadyGone) {
    TempDirectory root;
    // Success means that the file is absent afterwards, not that something was deleted, so the
    // call can be repeated.
    EXPECT_TRUE(removeDropIn(root.string()));  // nothing there at all
    ASSERT_TRUE(writeDropIn(root.string()));
    EXPECT_TRUE(removeDropIn(root.string()));
    EXPECT_FALSE(fs::exists(root.path() / kDropIn));
    EXPECT_TRUE(removeDropIn(root.string()));
}

TEST(PmsetDropIn, FailsWhenTheDirectoryCannotBeMade) {
    TempDirectory root;
    // A regular file in the directory's place stops even root from creating logind.conf.d below
    // it, which missing write permission would not.
    root.write("run/systemd", "a file where a directory belongs");
    EXPECT_FALSE(writeDropIn(root.string()));
}

TEST(PmsetConfiguration, EffectiveLidActionFollowsLogindOrder) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* expected;
    };
    const std::string ours(kDropInText);
    // Drop-ins from all directories are ordered by file name, and the last one to set the key
    // wins: 95-vendor.conf in /usr/lib beats 90-wakecup-lid.conf in /run, while 10-site.conf in
    // /etc loses to it. Equal names are not merged: the copy in /etc hides ours entirely, and its
    // bare [Login] leaves the default, suspend.
    const Case cases[] = {
        {"nothing configured", {}, "suspend"},
        {"main file", {{"etc/systemd/logind.conf", "[Login]\nHandleLidSwitch=lock\n"}}, "lock"},
        {"commented out",
         {{"etc/systemd/logind.conf", "[Login]\n#HandleLidSwitch=lock\n"}},
         "suspend"},
        {"other section",
         {{"etc/systemd/logind.conf",
           "[Other]\nHandleLidSwitch=lock\n[Login]\nKillUserProcesses=no\n"}},
         "suspend"},
        {"spaces around",
         {{"etc/systemd/logind.conf", "[Login]\n HandleLidSwitch = poweroff \n"}},
         "poweroff"},
        {"our drop-in",
         {{"etc/systemd/logind.conf", "[Login]\nHandleLidSwitch=lock\n"}, {kDropIn, ours}},
         "ignore"},
        {"admin sets ignore",
         {{"etc/systemd/logind.conf", "[Login]\nHandleLidSwitch=ignore\n"}},
         "ignore"},
        {"later drop-in wins",
         {{kDropIn, ours},
          {"usr/lib/systemd/logind.conf.d/95-vendor.conf", "[Login]\nHandleLidSwitch=hibernate\n"}},
         "hibernate"},
        {"earlier drop-in loses",
         {{kDropIn, ours},
          {"etc/systemd/logind.conf.d/10-site.conf", "[Login]\nHandleLidSwitch=hibernate\n"}},
         "ignore"},
        {"same name in /etc hides ours",
         {{kDropIn, ours}, {"etc/systemd/logind.conf.d/90-wakecup-lid.conf", "[Login]\n"}},
         "suspend"},
        {"not a .conf file",
         {{"run/systemd/logind.conf.d/99-x.conf.bak", "[Login]\nHandleLidSwitch=lock\n"}},
         "suspend"},
    };
    for (const auto& c : cases) {
        // A fresh root for each row keeps the files of earlier rows from counting.
        TempDirectory root;
        for (const auto& [path, content] : c.files) {
            root.write(path, content);
        }
        EXPECT_EQ(configuredLidSwitchAction(root.string()), c.expected) << c.what;
    }
}

// A system whose logind answers from a script of values.
class PmsetRunTest : public ::testing::Test {
  protected:
    // The lambdas capture `this`, so the returned System must not outlive the fixture. Setting
    // isRoot here lets these tests run as any user.
    System system() {
        System s;
        s.root = root.string();
        s.isRoot = true;
        s.reloadLogind = [this] {
            ++reloads;
            return reloadSucceeds;
        };
        // Hands out the scripted answers in order, then repeats the last one, so {"suspend"} means
        // a logind that says suspend for good. Without a script the answer is nullopt.
        s.currentLidSwitchAction = [this]() -> std::optional<std::string> {
            ++questions;
            if (answers.empty()) {
                return lastAnswer;
            }
            lastAnswer = answers.front();
            answers.pop_front();
            return lastAnswer;
        };
        s.pause = [] {};
        s.attempts = 5;
        return s;
    }
    TempDirectory root;
    int reloads = 0;
    int questions = 0;
    bool reloadSucceeds = true;
    std::deque<std::optional<std::string>> answers;
    std::optional<std::string> lastAnswer;
};

TEST_F(PmsetRunTest, DisableWritesReloadsAndWaitsForLogindToIgnoreTheLid) {
    // The two suspend answers play a logind that has not yet applied the reload; the third ends
    // the wait, hence three questions but one reload.
    answers = {"suspend", "suspend", "ignore"};
    EXPECT_EQ(runDisableSleep(true, system()), 0);
    EXPECT_TRUE(fs::exists(root.path() / kDropIn));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(questions, 3);
}

TEST_F(PmsetRunTest, RestoreRemovesAndWaitsForTheConfiguredAction) {
    ASSERT_TRUE(writeDropIn(root.string()));
    root.write("etc/systemd/logind.conf", "[Login]\nHandleLidSwitch=lock\n");
    // With the drop-in gone the main file's lock is in force, so ignore is a stale answer and
    // lock, not the default suspend, ends the wait.
    answers = {"ignore", "lock"};
    EXPECT_EQ(runDisableSleep(false, system()), 0);
    EXPECT_FALSE(fs::exists(root.path() / kDropIn));
    EXPECT_EQ(reloads, 1);
}

TEST_F(PmsetRunTest, RestoreWhereTheAdministratorIgnoresTheLidSucceeds) {
    root.write("etc/systemd/logind.conf", "[Login]\nHandleLidSwitch=ignore\n");
    // Ignore is the configured action even without our drop-in, so restoring must accept it.
    // Waiting for anything other than ignore would use up the attempts and fail.
    answers = {"ignore"};
    EXPECT_EQ(runDisableSleep(false, system()), 0);
}

TEST_F(PmsetRunTest, DisableThatNeverTakesEffectFailsAndIsTakenBack) {
    answers = {"suspend"};
    EXPECT_EQ(runDisableSleep(true, system()), 1);
    EXPECT_FALSE(fs::exists(root.path() / kDropIn));
    // Equals the `attempts` set in system(), so taking the change back asks logind nothing more.
    EXPECT_EQ(questions, 5);
    EXPECT_EQ(reloads, 2);  // once for the change, once to take it back
}

TEST_F(PmsetRunTest, DisableOverriddenByALaterDropInFailsWithoutAsking) {
    // 99 sorts after 90, so suspend stays the configured action even with our file in place. The
    // files alone show that, so logind is never asked.
    root.write("etc/systemd/logind.conf.d/99-site.conf", "[Login]\nHandleLidSwitch=suspend\n");
    EXPECT_EQ(runDisableSleep(true, system()), 1);
    EXPECT_FALSE(fs::exists(root.path() / kDropIn));
    EXPECT_EQ(questions, 0);
}

TEST_F(PmsetRunTest, FailuresOfTheSystemAreFailures) {
    {
        reloadSucceeds = false;
        // This answer would satisfy the wait, so the failure can only come from the reload.
        answers = {"ignore"};
        EXPECT_EQ(runDisableSleep(true, system()), 1);
        EXPECT_FALSE(fs::exists(root.path() / kDropIn));
    }
    {
        reloadSucceeds = true;
        answers = {std::nullopt};  // logind cannot be asked
        EXPECT_EQ(runDisableSleep(false, system()), 1);
    }
}

TEST_F(PmsetRunTest, NotRootChangesNothing) {
    auto s = system();
    s.isRoot = false;
    EXPECT_EQ(runDisableSleep(true, s), 1);
    // Looks for the top directory, not just the drop-in, to show that not even parent directories
    // were made.
    EXPECT_FALSE(fs::exists(root.path() / "run"));
    EXPECT_EQ(reloads, 0);
}

}  // namespace
}  // namespace wakecup::helper
