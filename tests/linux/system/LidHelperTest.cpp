// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LidSwitch.h"
#include "support/ScratchDirectory.h"

namespace wakecup::helper {
namespace {

using wakecup::testing::namesIn;
using wakecup::testing::ScratchDirectory;
namespace fs = std::filesystem;

using namespace std::chrono_literals;

const std::string kDirectory = "run/systemd/logind.conf.d";
const std::string kAliceDropIn = kDirectory + "/90-wakecup-lid-1000.conf";
const std::string kBobDropIn = kDirectory + "/90-wakecup-lid-1001.conf";
constexpr uid_t kAlice = 1000;
constexpr uid_t kBob = 1001;
const LidSettings kIgnored = {"ignore", "ignore", "ignore"};
const LidSettings kDefaults = {"suspend", "", "ignore"};

// Runs `body` in a child process so limits and signal settings stay there; its exit status.
int inChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(LidHelperArguments, AcceptsExactlyTheThreeCommands) {
    using Args = std::vector<std::string_view>;
    const std::pair<Args, std::optional<Command>> cases[] = {
        {{"prevent"}, Command::disableSleep},
        {{"restore"}, Command::restoreSleep},
        {{"sleep-displays"}, Command::displaySleepNow},
        {{}, std::nullopt},
        {{"prevent", "restore"}, std::nullopt},
        {{"prevent "}, std::nullopt},
        {{"Prevent"}, std::nullopt},
        {{""}, std::nullopt},
        {{"restore", "now"}, std::nullopt},
        {{"-a", "disablesleep", "1"}, std::nullopt},
        {{"-a", "disablesleep", "0"}, std::nullopt},
        {{"displaysleepnow"}, std::nullopt},
        {{"sleep-displays", "now"}, std::nullopt},
        {{"--help"}, std::nullopt},
    };
    for (const auto& [arguments, expected] : cases) {
        std::string shown;
        for (auto a : arguments) {
            shown += "[" + std::string(a) + "]";
        }
        EXPECT_EQ(parseArguments(arguments), expected) << shown;
    }
}

struct Run {
    int status = -1;
    std::string error;
};

// Runs the built helper with `arguments`, optionally as an unprivileged user.
Run runHelper(const std::vector<std::string>& arguments, bool unprivileged = false) {
    std::vector<std::string> command;
    if (unprivileged) {
        command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    command.push_back(WAKECUP_LID_HELPER_PATH);
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string line;
    for (const auto& part : command) {
        line += "'" + part + "' ";
    }
    line += "2>&1 >/dev/null </dev/null";
    Run run;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) {
        return run;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        run.error += buffer;
    }
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(LidHelperProgram, AnythingElseIsExitTwoWithOneUsageLine) {
    const std::vector<std::vector<std::string>> invalid = {
        {}, {"prevent", "x"}, {"sleep-displays", "x"}, {"sleepnow"}, {"-a", "disablesleep", "1"}};
    for (const auto& arguments : invalid) {
        const auto run = runHelper(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.error, std::string(kUsage) + "\n");
    }
}

TEST(LidHelperProgram, RefusesPreventAndRestoreWhenNotRoot) {
    if (::geteuid() != 0) {
        const auto run = runHelper({"prevent"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.error, "wakecup-lid: prevent and restore must run as root\n");
        return;
    }
    for (const char* command : {"prevent", "restore"}) {
        const auto run = runHelper({command}, true);
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.error, "wakecup-lid: prevent and restore must run as root\n") << command;
    }
}

class LidHelperDropInTest : public ::testing::Test {
  protected:
    UniqueFd open() {
        std::string error;
        auto fd = openDropInDirectory(root.string(), ::geteuid(), error);
        EXPECT_TRUE(fd) << error;
        return fd;
    }
    ScratchDirectory root;
};

TEST_F(LidHelperDropInTest, EachUserGetsTheExactFileAndNothingElseIsLeft) {
    const auto directory = open();
    ASSERT_TRUE(writeDropIn(directory.get(), kAlice));
    ASSERT_TRUE(writeDropIn(directory.get(), kBob));
    for (const auto& dropIn : {kAliceDropIn, kBobDropIn}) {
        EXPECT_EQ(root.read(dropIn),
                  "[Login]\n"
                  "HandleLidSwitch=ignore\n"
                  "HandleLidSwitchExternalPower=ignore\n"
                  "HandleLidSwitchDocked=ignore\n");
        struct stat info{};
        ASSERT_EQ(::stat((root.path() / dropIn).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u);
    }
    EXPECT_EQ(namesIn(root.path() / kDirectory),
              (std::vector<std::string>{"90-wakecup-lid-1000.conf", "90-wakecup-lid-1001.conf"}));
}

TEST_F(LidHelperDropInTest, ReplacesAnOldFileByRenameNotInPlace) {
    root.write(kAliceDropIn, "[Login]\nHandleLidSwitch=half-writ");
    // A second name for the old file shows whether its bytes were overwritten.
    const auto oldCopy = root.path() / "old-link";
    fs::create_hard_link(root.path() / kAliceDropIn, oldCopy);
    ASSERT_TRUE(writeDropIn(open().get(), kAlice));
    EXPECT_EQ(root.read("old-link"), "[Login]\nHandleLidSwitch=half-writ");
    EXPECT_EQ(root.read(kAliceDropIn), std::string(kDropInText));
}

TEST_F(LidHelperDropInTest, RemoveTakesOnlyThatUsersFileAndIsTrueWhenAlreadyGone) {
    const auto directory = open();
    EXPECT_TRUE(removeDropIn(directory.get(), kAlice));  // nothing there at all
    ASSERT_TRUE(writeDropIn(directory.get(), kAlice));
    ASSERT_TRUE(writeDropIn(directory.get(), kBob));
    EXPECT_TRUE(removeDropIn(directory.get(), kBob));
    EXPECT_TRUE(fs::exists(root.path() / kAliceDropIn));
    EXPECT_FALSE(fs::exists(root.path() / kBobDropIn));
}

TEST_F(LidHelperDropInTest, AWriteCutShortByTheFileSizeLimitLeavesNoFileAndTheLiftedLimitWrites) {
    const auto directory = open();
    // As the caller's `ulimit -f 0` arrives through sudo.
    auto underZeroLimit = [&](bool lift) {
        return inChild([&] {
            struct rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);  // else the child dies; the helper ignores it too
            if (lift) {
                liftFileSizeLimit();
            }
            return writeDropIn(directory.get(), kAlice) ? 0 : 1;
        });
    };
    EXPECT_EQ(underZeroLimit(false), 1);
    EXPECT_TRUE(namesIn(root.path() / kDirectory).empty());
    EXPECT_EQ(underZeroLimit(true), 0);
    EXPECT_EQ(root.read(kAliceDropIn), std::string(kDropInText));
    EXPECT_EQ(namesIn(root.path() / kDirectory),
              std::vector<std::string>{"90-wakecup-lid-1000.conf"});
}

TEST_F(LidHelperDropInTest, StaleTemporariesOfAnyUserAreRemoved) {
    root.write(kDirectory + "/.90-wakecup-lid-1001.new", "x");
    root.write(kDirectory + "/.90-wakecup-lid.conf.Ab12Cd", "x");  // older versions' names
    root.write(kDirectory + "/50-site.conf", "[Login]\n");
    removeStaleTemporaries(open().get());
    EXPECT_EQ(namesIn(root.path() / kDirectory), std::vector<std::string>{"50-site.conf"});
}

TEST_F(LidHelperDropInTest, DirectoriesThatOthersControlAreRefused) {
    const auto elsewhere = root.path() / "elsewhere";
    fs::create_directories(elsewhere);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool needsRoot;
    };
    const Case cases[] = {
        {"drop-in directory is a symbolic link",
         [&] {
             fs::create_directories(root.path() / "run/systemd");
             fs::create_directory_symlink(elsewhere, root.path() / kDirectory);
         },
         false},
        {"a directory above is a symbolic link",
         [&] {
             fs::create_directories(root.path() / "run");
             fs::create_directory_symlink(elsewhere, root.path() / "run/systemd");
         },
         false},
        {"drop-in directory is group-writable",
         [&] {
             fs::create_directories(root.path() / kDirectory);
             ::chmod((root.path() / kDirectory).c_str(), 0775);
         },
         false},
        {"a directory above is world-writable",
         [&] {
             fs::create_directories(root.path() / kDirectory);
             ::chmod((root.path() / "run").c_str(), 0777);
         },
         false},
        {"drop-in directory is owned by a user",
         [&] {
             fs::create_directories(root.path() / kDirectory);
             ASSERT_EQ(::chown((root.path() / kDirectory).c_str(), 65534, 65534), 0);
         },
         true},
        {"a file where the directory belongs", [&] { root.write(kDirectory, "not a directory"); },
         false},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && ::geteuid() != 0) {
            continue;
        }
        fs::remove_all(root.path() / "run");
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        c.arrange();
        std::string error;
        EXPECT_FALSE(openDropInDirectory(root.string(), ::geteuid(), error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
    }
}

TEST(LidHelperConfiguration, EffectiveLidSettingsFollowLogindOrder) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        LidSettings expected;
    };
    const std::string ours(kDropInText);
    const Case cases[] = {
        {"nothing configured", {}, kDefaults},
        {"main file",
         {{"etc/systemd/logind.conf",
           "[Login]\nHandleLidSwitch=lock\nHandleLidSwitchExternalPower=poweroff\n"
           "HandleLidSwitchDocked=suspend\n"}},
         {"lock", "poweroff", "suspend"}},
        {"commented out",
         {{"etc/systemd/logind.conf",
           "[Login]\n#HandleLidSwitch=lock\n;HandleLidSwitchDocked=x\n"}},
         kDefaults},
        {"other section",
         {{"etc/systemd/logind.conf",
           "[Other]\nHandleLidSwitch=lock\n[Login]\nKillUserProcesses=no\n"}},
         kDefaults},
        {"spaces around",
         {{"etc/systemd/logind.conf", "[Login]\n HandleLidSwitchExternalPower = poweroff \n"}},
         {"suspend", "poweroff", "ignore"}},
        {"empty value is the default again",
         {{"etc/systemd/logind.conf", "[Login]\nHandleLidSwitchExternalPower=lock\n"},
          {"etc/systemd/logind.conf.d/50-x.conf", "[Login]\nHandleLidSwitchExternalPower=\n"}},
         kDefaults},
        {"our drop-in",
         {{"etc/systemd/logind.conf", "[Login]\nHandleLidSwitch=lock\n"}, {kAliceDropIn, ours}},
         kIgnored},
        {"later drop-in wins one key",
         {{kAliceDropIn, ours},
          {"usr/lib/systemd/logind.conf.d/95-vendor.conf",
           "[Login]\nHandleLidSwitchExternalPower=hibernate\n"}},
         {"ignore", "hibernate", "ignore"}},
        {"earlier drop-in loses",
         {{kAliceDropIn, ours},
          {"etc/systemd/logind.conf.d/10-site.conf", "[Login]\nHandleLidSwitch=hibernate\n"}},
         kIgnored},
        {"same name in /etc hides ours",
         {{kAliceDropIn, ours},
          {"etc/systemd/logind.conf.d/90-wakecup-lid-1000.conf", "[Login]\n"}},
         kDefaults},
        {"not a .conf file",
         {{"run/systemd/logind.conf.d/99-x.conf.bak", "[Login]\nHandleLidSwitch=lock\n"}},
         kDefaults},
    };
    for (const auto& c : cases) {
        ScratchDirectory root;
        for (const auto& [path, content] : c.files) {
            root.write(path, content);
        }
        EXPECT_EQ(configuredLidSettings(root.string()), c.expected) << c.what;
    }
}

// A system whose logind answers from what its configuration says once reloaded, on a clock that
// moves only when the helper waits or logind is slow.
class LidHelperRunTest : public ::testing::Test {
  protected:
    System system(uid_t caller = kAlice) {
        System s;
        s.root = root.string();
        s.isRoot = true;
        s.caller = caller;
        s.directoryOwner = ::geteuid();
        s.reloadLogind = [this](std::chrono::milliseconds timeout) {
            ++reloads;
            timeouts.push_back(timeout);
            if (reloadHangs) {
                clock += timeout;
                return false;
            }
            if (reloadSucceeds) {
                logind = configuredLidSettings(root.string());
                if (logindKeeps) {
                    logind[*logindKeeps] = "suspend";
                }
            }
            return reloadSucceeds;
        };
        s.currentLidSettings = [this](std::chrono::milliseconds) -> std::optional<LidSettings> {
            ++questions;
            if (!logindAnswers) {
                return std::nullopt;
            }
            return logind;
        };
        s.pause = [this] { clock += 50ms; };
        s.now = [this] { return clock; };
        return s;
    }
    int run(bool disable, uid_t caller = kAlice) {
        start = clock;
        error.clear();
        return runDisableSleep(disable, system(caller), error);
    }
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock - start);
    }

    ScratchDirectory root;
    System::Clock::time_point clock{};
    System::Clock::time_point start{};
    LidSettings logind = kDefaults;
    std::string error;
    int reloads = 0;
    int questions = 0;
    std::vector<std::chrono::milliseconds> timeouts;
    bool reloadSucceeds = true;
    bool reloadHangs = false;
    bool logindAnswers = true;
    // A key logind does not take from the configuration (as if it lagged behind for ever).
    std::optional<std::size_t> logindKeeps;
};

TEST_F(LidHelperRunTest, DisableWritesTheCallersDropInAndWaitsForAllThreeKeysToIgnoreTheLid) {
    EXPECT_EQ(run(true), 0) << error;
    EXPECT_TRUE(fs::exists(root.path() / kAliceDropIn));
    EXPECT_EQ(logind, kIgnored);
    EXPECT_EQ(reloads, 1);
}

TEST_F(LidHelperRunTest, RestoreRemovesOnlyTheCallersDropInSoAnotherUsersStaysInForce) {
    ASSERT_EQ(run(true, kAlice), 0);
    ASSERT_EQ(run(true, kBob), 0);
    // Bob starts and quits: his restore leaves alice's request in force.
    EXPECT_EQ(run(false, kBob), 0) << error;
    EXPECT_TRUE(fs::exists(root.path() / kAliceDropIn));
    EXPECT_FALSE(fs::exists(root.path() / kBobDropIn));
    EXPECT_EQ(logind, kIgnored);
    // A user who never asked restores nothing of anyone's.
    EXPECT_EQ(run(false, 1002), 0);
    EXPECT_EQ(logind, kIgnored);
    EXPECT_EQ(run(false, kAlice), 0);
    EXPECT_EQ(logind, kDefaults);
}

TEST_F(LidHelperRunTest,
       RestoreBringsBackTheConfiguredValuesAndClearsTheSharedDropInOfOlderVersions) {
    root.write("etc/systemd/logind.conf",
               "[Login]\nHandleLidSwitch=lock\nHandleLidSwitchDocked=poweroff\n");
    root.write(kDirectory + "/90-wakecup-lid.conf", std::string(kDropInText));
    logind = kIgnored;
    EXPECT_EQ(run(false), 0) << error;
    EXPECT_EQ(logind, (LidSettings{"lock", "", "poweroff"}));
    EXPECT_FALSE(fs::exists(root.path() / kDirectory / "90-wakecup-lid.conf"));
}

TEST_F(LidHelperRunTest, ALaterDropInOverridingAnyOneKeyFailsAndLeavesNothingApplied) {
    for (std::size_t key = 0; key < kLidKeys.size(); ++key) {
        fs::remove(root.path() / kAliceDropIn);
        const auto override = "[Login]\n" + std::string(kLidKeys[key]) + "=suspend\n";
        root.write(kDirectory + "/99-site.conf", override);
        const auto before = configuredLidSettings(root.string());
        logind = before;
        EXPECT_EQ(run(true), 1) << kLidKeys[key];
        EXPECT_NE(error.find("overrides"), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(root.path() / kAliceDropIn)) << kLidKeys[key];
        EXPECT_EQ(logind, before) << kLidKeys[key];
    }
}

TEST_F(LidHelperRunTest, ALaterDropInUnsettingExternalPowerLeavesItFollowingTheIgnoredLid) {
    root.write(kDirectory + "/99-site.conf", "[Login]\nHandleLidSwitchExternalPower=\n");
    EXPECT_EQ(run(true), 0) << error;
    EXPECT_EQ(logind, (LidSettings{"ignore", "", "ignore"}));
}

TEST_F(LidHelperRunTest, LogindTakingOnlySomeKeysIsAFailureTakenBackWithinTheBudget) {
    for (std::size_t key = 0; key < kLidKeys.size(); ++key) {
        logindKeeps = key;
        logind = kDefaults;
        EXPECT_EQ(run(true), 1) << kLidKeys[key];
        EXPECT_FALSE(fs::exists(root.path() / kAliceDropIn));
        EXPECT_LE(elapsed(), 10s);
    }
}

TEST_F(LidHelperRunTest, EverythingTheSystemDoesIsBoundedByTheBudget) {
    // logind reloads but never answers.
    logindAnswers = false;
    EXPECT_EQ(run(true), 1);
    EXPECT_FALSE(fs::exists(root.path() / kAliceDropIn));
    EXPECT_LE(elapsed(), 10s);
    EXPECT_GE(elapsed(), 5s) << "gives logind a fair chance first";

    // Reloading hangs each time until its timeout.
    logindAnswers = true;
    reloadHangs = true;
    timeouts.clear();
    EXPECT_EQ(run(true), 1);
    EXPECT_FALSE(fs::exists(root.path() / kAliceDropIn));
    EXPECT_LE(elapsed(), 10s);
    ASSERT_EQ(timeouts.size(), 2u);  // the change, then taking it back
    EXPECT_GT(timeouts[1], 0ms) << "some of the budget is kept for taking the change back";
}

TEST_F(LidHelperRunTest, ARunningCommandOfAnotherUserIsWaitedForWithinTheBudget) {
    fs::create_directories(root.path() / kDirectory);
    UniqueFd held(::open((root.path() / kDirectory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    EXPECT_EQ(run(true), 1);
    EXPECT_NE(error.find("still running"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(root.path() / kAliceDropIn));
    EXPECT_LE(elapsed(), 10s);
    ::flock(held.get(), LOCK_UN);
    EXPECT_EQ(run(true), 0) << error;
}

TEST_F(LidHelperRunTest, FailuresOfTheSystemAreFailures) {
    reloadSucceeds = false;
    EXPECT_EQ(run(true), 1);
    EXPECT_FALSE(fs::exists(root.path() / kAliceDropIn));

    reloadSucceeds = true;
    logindAnswers = false;  // logind cannot be asked
    EXPECT_EQ(run(false), 1);
}

TEST_F(LidHelperRunTest, NotRootChangesNothing) {
    auto s = system();
    s.isRoot = false;
    EXPECT_EQ(runDisableSleep(true, s, error), 1);
    EXPECT_FALSE(fs::exists(root.path() / "run"));
    EXPECT_EQ(reloads, 0);
}

}  // namespace
}  // namespace wakecup::helper
