// SPDX-License-Identifier: MIT
// The lid-sleep service with logind's lid state and the desktops' lid levers: who holds the lid
// before and after a prevent, and what is recorded when a command outlives its time limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "support/FakeAdminShell.h"
#include "support/FakeFileSystem.h"
#include "support/ManualMainQueue.h"
#include "wakecup/KeepAwakeAlerts.h"
#include "wakecup/lid/LidSleepController.h"
#include "wakecup/lid/LidTestSupport.h"

namespace wakecup::testing {
namespace {

using ::testing::ElementsAre;

// Logs "helper <setting>" and exits with the status in status-<setting> after the delay in
// delay-<setting> (seconds).
constexpr const char* kFakeSudo = R"sh(#!/bin/sh
dir=$(dirname "$0")
case "$2" in prevent) setting=1 ;; restore) setting=0 ;; *) exit 2 ;; esac
echo "helper $setting" >> "$dir/log"
sleep "$(cat "$dir/delay-$setting" 2>/dev/null || echo 0)"
exit "$(cat "$dir/status-$setting" 2>/dev/null || echo 0)"
)sh";

// Appends a line to the log the fake sudo writes, from the queue's thread.
void appendLog(const std::string& file, const std::string& line) {
    // The temporary stream is closed at the end of the statement, so the line is in the file
    // before the caller goes on. Engage and release lines therefore stand in true order with those
    // that the script writes from its own process.
    std::ofstream(file, std::ios::app) << line << '\n';
}

// logind as the test sets it: the holders seen before the helper ran and after it.
class FakeLidSwitchState final : public platform::LidSwitchState {
  public:
    // The path must be that of the log the fake sudo writes, because holders() reads it to tell
    // whether the helper has run.
    explicit FakeLidSwitchState(std::string logFile) : logFile_(std::move(logFile)) {}

    // The lock is needed because the service asks from its queue while the test changes the
    // answers from its own thread.
    std::optional<platform::LidSwitchActions> actions() override {
        std::lock_guard lock(mutex_);
        return actions_;
    }
    std::optional<std::vector<platform::LidSwitchHolder>> holders() override {
        std::lock_guard lock(mutex_);
        // The last log line decides. With "helper 1" at the end the answer is after_; with an
        // empty log, or with "engage xfce4-power-manager" at the end, it is before_. Clearing the
        // log therefore also switches back to before_, and a test that clears it midway has to
        // give both lists the same holders.
        const bool helperRan =
            !readLines(logFile_).empty() && readLines(logFile_).back().rfind("helper", 0) == 0;
        return helperRan ? after_ : before_;
    }
    // An empty optional stands for a logind that cannot be asked.
    void setActions(std::optional<platform::LidSwitchActions> actions) {
        std::lock_guard lock(mutex_);
        actions_ = std::move(actions);
    }
    // Both lists change under one lock, so a holders() call from the queue cannot see one new and
    // one old.
    void setHolders(std::vector<platform::LidSwitchHolder> before,
                    std::vector<platform::LidSwitchHolder> after) {
        std::lock_guard lock(mutex_);
        before_ = std::move(before);
        after_ = std::move(after);
    }

  private:
    std::mutex mutex_;
    std::string logFile_;
    std::optional<platform::LidSwitchActions> actions_;
    std::vector<platform::LidSwitchHolder> before_;
    std::vector<platform::LidSwitchHolder> after_;
};

// A lever that records its calls in the shared log, so that their order relative to the helper's
// runs can be compared. It speaks for a holder by its who field alone and ignores the rest.
class FakeLever final : public platform::LidSwitchLever {
  public:
    FakeLever(std::string who, std::string logFile, bool engages = true)
        : who_(std::move(who)), logFile_(std::move(logFile)), engages_(engages) {}
    bool handles(const platform::LidSwitchHolder& holder) const override {
        return holder.who == who_;
    }
    bool engage() override {
        // The attempt is logged before its outcome, so a lever that refuses leaves an "engage"
        // line as well, but no "release" line later.
        appendLog(logFile_, "engage " + who_);
        engaged_ = engages_;
        return engages_;
    }
    bool release() override {
        // The log line is written just for a lever that was engaged, while the counter goes up
        // with every call. Tests can thus count the service's precautionary releases without
        // finding them in the log.
        if (engaged_) {
            appendLog(logFile_, "release " + who_);
        }
        engaged_ = false;
        ++releases;
        return true;
    }
    std::optional<bool> holds() override {
        // Three answers: empty while the lever is not engaged, true while its setting stands,
        // false once the setting has been overridden.
        return engaged_ ? std::optional(!overridden.load()) : std::nullopt;
    }
    std::string desktop() const override { return who_ + "'s settings"; }

    // Atomic, because the service's queue changes it while the test reads it; the flag below
    // crosses the threads the other way.
    std::atomic<int> releases = 0;
    // The person changed the lid setting the lever wrote.
    std::atomic<bool> overridden = false;

  private:
    std::string who_;
    std::string logFile_;
    bool engages_;
    bool engaged_ = false;
};

// The two differ in their first two actions, and the third is "ignore" in both. The service takes
// the first set as prevention still applied and the second as lid-close sleep being back.
const platform::LidSwitchActions kIgnored{"ignore", "ignore", "ignore"};
const platform::LidSwitchActions kSuspends{"suspend", "suspend", "ignore"};
// The first holder is the one the tests' lever handles; the second has no lever, so the service
// cannot take the lid over from it.
const platform::LidSwitchHolder kXfce{"xfce4-power-manager", "handles these events", 1000, 1, ""};
const platform::LidSwitchHolder kOther{"PowerDevil", "KDE handles power events", 1000, 2, ""};

class LidSleepControllerLidSwitchTest : public ::testing::Test {
  protected:
    // The service runs the script in the temporary directory as its sudo. The script looks at its
    // second argument and logs the setting, so no helper has to exist at the path given here. The
    // rule file is added as root's with mode 0440, so that the service finds its rule installed.
    LidSleepControllerLidSwitchTest() {
        paths_ = platform::linuxToolPaths("/usr");
        paths_.sudo = dir_ / "sudo";
        paths_.lidHelper = "/usr/libexec/wakecup/wakecup-lid";
        writeFile(paths_.sudo, kFakeSudo, 0755);
        fileSystem_->addFile(SudoersRule::rulePath(paths_, platform::currentUserId()), 0, 0, 0440);
        lidSwitch_.state = state_;
        lidSwitch_.levers = {std::make_shared<FakeLever>(kXfce.who, log_)};
    }

    // Levers, rule and file system have to be set before this call, since they are handed over
    // here. Creating the service already has an effect: it gives back levers left over from an
    // earlier run.
    std::shared_ptr<LidSleepController> makeService(
        platform::Seconds timeout = platform::Seconds(LidSleepController::kCommandTimeout)) {
        return LidSleepController::create(paths_, fileSystem_, std::make_shared<FakeAdminShell>(),
                                          mainQueue_, timeout, lidSwitch_);
    }
    // The script reads these files when it runs, so a change counts from the next command on.
    // Leaving out the delay writes 0 and so removes a longer one set earlier.
    void setHelper(const std::string& setting, int status, const std::string& delay = "0") {
        writeFile(dir_ / ("status-" + setting), std::to_string(status));
        writeFile(dir_ / ("delay-" + setting), delay);
    }
    // Runs one command to completion; the completion's result.
    std::optional<bool> run(LidSleepController& service, bool prevent) {
        // Stays empty if the completion is not called, which a test can tell apart from a reported
        // failure.
        std::optional<bool> result;
        auto completion = [&](bool ok) { result = ok; };
        prevent ? service.enable(completion) : service.disable(completion);
        // The order matters: drain() lets the command finish on the service's queue, which posts
        // the completion, and runPending() then delivers it on the main queue. The completion
        // writes to a local variable by reference, so it must have run before this function
        // returns.
        service.drain();
        mainQueue_->runPending();
        return result;
    }
    std::vector<std::string> log() const { return readLines(log_); }
    void clearLog() { std::filesystem::remove(log_); }

    // The order of these members counts: log_ is built from dir_, and state_ from log_.
    TempDir dir_;
    std::string log_ = dir_ / "log";
    platform::ToolPaths paths_;
    std::shared_ptr<FakeFileSystem> fileSystem_ = std::make_shared<FakeFileSystem>();
    std::shared_ptr<ManualMainQueue> mainQueue_ = std::make_shared<ManualMainQueue>();
    std::shared_ptr<FakeLidSwitchState> state_ = std::make_shared<FakeLidSwitchState>(log_);
    platform::LidSwitchServices lidSwitch_;
};

// A prevent must end in one of two ways: every holder is covered by an engaged lever and the
// helper has succeeded, or nothing stays changed. The expected log shows both the order of the
// steps and what was undone.
TEST_F(LidSleepControllerLidSwitchTest, APreventHoldsOnlyWhenEveryLidHolderIsTakenOver) {
    struct Case {
        const char* name;
        std::vector<platform::LidSwitchHolder> before;
        std::vector<platform::LidSwitchHolder> after;
        bool leverEngages;
        int helperStatus;
        bool prevented;
        std::vector<std::string> log;
    };
    // In the case where someone takes the lid meanwhile, the holders are empty at first, so the
    // helper runs. Its log line switches the fake to the second list, where the holder has no
    // lever, and the service undoes its change with "helper 0". With xfce4-power-manager in that
    // list, its lever is engaged afterwards instead.
    const Case cases[] = {
        {"nobody holds the lid", {}, {}, true, 0, true, {"helper 1"}},
        {"xfce4-power-manager holds it: its lever first",
         {kXfce},
         {kXfce},
         true,
         0,
         true,
         {"engage xfce4-power-manager", "helper 1"}},
        {"a holder without a lever: nothing runs", {kOther}, {kOther}, true, 0, false, {}},
        {"one known and one unknown holder: nothing runs",
         {kXfce, kOther},
         {kXfce, kOther},
         true,
         0,
         false,
         {}},
        {"the lever fails: no helper, nothing kept",
         {kXfce},
         {kXfce},
         false,
         0,
         false,
         {"engage xfce4-power-manager"}},
        {"the helper fails: the lever is given back",
         {kXfce},
         {kXfce},
         true,
         1,
         false,
         {"engage xfce4-power-manager", "helper 1", "release xfce4-power-manager"}},
        {"someone takes the lid meanwhile: undone",
         {},
         {kOther},
         true,
         0,
         false,
         {"helper 1", "helper 0"}},
        {"xfce4-power-manager takes the lid meanwhile: its lever after",
         {},
         {kXfce},
         true,
         0,
         true,
         {"helper 1", "engage xfce4-power-manager"}},
    };
    for (const auto& c : cases) {
        clearLog();
        // A new lever for each case, so that one left engaged by the case before cannot pass for
        // this one's.
        lidSwitch_.levers = {std::make_shared<FakeLever>(kXfce.who, log_, c.leverEngages)};
        state_->setHolders(c.before, c.after);
        setHelper("1", c.helperStatus);
        // The undoing run must succeed, whatever the case sets for the prevent.
        setHelper("0", 0);
        auto service = makeService();
        EXPECT_EQ(run(*service, true), c.prevented) << c.name;
        EXPECT_EQ(service->isEnabled(), c.prevented) << c.name;
        EXPECT_EQ(log(), c.log) << c.name;
    }
}

// While prevented: whether it still is, and who decides the lid when it is not.
TEST_F(LidSleepControllerLidSwitchTest, ACheckTakesOverNewHoldersAndNamesWhoDecidesOtherwise) {
    // No lever handles this who, so the message falls back to the last field, put in quotation
    // marks.
    const platform::LidSwitchHolder stranger{"someone", "", platform::currentUserId(), 9,
                                             "some-daemon"};
    // The logind and holders fields describe the lid at the time of the check; inForce, desktop
    // and log are what the check must give.
    struct Case {
        const char* name;
        std::vector<platform::LidSwitchHolder> holders;
        platform::LidSwitchActions logind;
        bool leverEngages;
        bool overridden;
        bool inForce;
        std::string desktop;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"nobody holds the lid", {}, kIgnored, true, false, true, "", {}},
        {"logind's settings are back", {}, kSuspends, true, false, false, "", {}},
        {"the engaged lever still holds", {kXfce}, kIgnored, true, false, true, "", {}},
        {"the person changed the lever's setting",
         {kXfce},
         kIgnored,
         true,
         true,
         false,
         "xfce4-power-manager's settings",
         {}},
        {"a desktop with a lever took the lid: engaged",
         {kXfce},
         kIgnored,
         true,
         false,
         true,
         "",
         {"engage xfce4-power-manager"}},
        {"a desktop took the lid and its lever fails",
         {kXfce},
         kIgnored,
         false,
         false,
         false,
         "xfce4-power-manager's settings",
         {"engage xfce4-power-manager"}},
        {"a program no lever speaks for took the lid",
         {stranger},
         kIgnored,
         true,
         false,
         false,
         "\u201csome-daemon\u201d",
         {}},
    };
    for (const auto& c : cases) {
        // The case's name steers the set-up. Without "took the lid" in it, the holder is there
        // before the prevent and the lever is engaged by that; with it, the prevent finds no
        // holder and the check is the first to meet one. Renaming a case can therefore change what
        // it tests.
        const bool engagedBefore = std::string(c.name).find("took the lid") == std::string::npos;
        auto lever = std::make_shared<FakeLever>(kXfce.who, log_, c.leverEngages);
        lidSwitch_.levers = {lever};
        state_->setActions(kIgnored);
        // Both lists are the same, so the answer does not depend on whether the helper was the
        // last to write to the log.
        state_->setHolders(engagedBefore ? c.holders : std::vector<platform::LidSwitchHolder>{},
                           engagedBefore ? c.holders : std::vector<platform::LidSwitchHolder>{});
        auto service = makeService();
        ASSERT_EQ(run(*service, true), true) << c.name;
        state_->setHolders(c.holders, c.holders);
        state_->setActions(c.logind);
        // Set after the prevent, this makes the engaged lever report that its setting no longer
        // stands.
        lever->overridden = c.overridden;
        // Leaves out the prevent's lines, so that the log shows what the check itself did: an
        // engage at most, and no run of the helper.
        clearLog();

        std::optional<bool> result;
        service->checkInForce([&](bool ok) { result = ok; });
        service->drain();
        mainQueue_->runPending();
        EXPECT_EQ(result, c.inForce) << c.name;
        EXPECT_EQ(service->failedDesktop(), c.desktop) << c.name;
        EXPECT_EQ(log(), c.log) << c.name;
        EXPECT_TRUE(service->isEnabled()) << c.name;  // the controller decides what follows
    }

    // A command issued meanwhile overtakes the check.
    state_->setHolders({}, {});
    state_->setActions(kIgnored);
    auto service = makeService();
    ASSERT_EQ(run(*service, true), true);
    bool called = false;
    // The restore is issued before the check's answer is delivered. That answer would describe a
    // state that is already being changed, so it is dropped altogether and not passed on as a
    // failure.
    service->checkInForce([&](bool) { called = true; });
    service->disable(nullptr);
    service->drain();
    mainQueue_->runPending();
    EXPECT_FALSE(called);
}

// Giving back runs in the reverse order of the prevent, which engaged the lever before it ran the
// helper.
TEST_F(LidSleepControllerLidSwitchTest, RestoreGivesTheLeverBackAfterTheHelper) {
    state_->setHolders({kXfce}, {kXfce});
    auto service = makeService();
    ASSERT_EQ(run(*service, true), true);
    clearLog();
    EXPECT_EQ(run(*service, false), true);
    EXPECT_FALSE(service->isEnabled());
    EXPECT_THAT(log(), ElementsAre("helper 0", "release xfce4-power-manager"));
}

// A command that runs into the limit is reported as failed, but that says nothing about whether
// the helper made its change. The service therefore asks logind and records what it finds, so that
// a later restore is not skipped while the lid is still ignored.
TEST_F(LidSleepControllerLidSwitchTest, AfterATimeoutTheRecordFollowsLogindAndOffRestores) {
    struct Case {
        const char* name;
        std::optional<platform::LidSwitchActions> logind;
        bool recordedDisabled;
    };
    // The helper outlives the limit; whatever it did by then is what logind reports.
    const Case cases[] = {
        {"the helper applied its change late", kIgnored, true},
        {"the helper never got there", kSuspends, false},
        {"logind cannot be asked: assume the change", std::nullopt, true},
    };
    for (const auto& c : cases) {
        clearLog();
        state_->setHolders({}, {});
        state_->setActions(c.logind);
        // The helper would take 30 s against a limit of 0.3 s. The wait below ends after 20 s at
        // the latest, so a completion that arrives within it comes from the limit and not from the
        // helper finishing.
        setHelper("1", 0, "30");
        auto service = makeService(platform::Seconds(0.3));
        std::optional<bool> result;
        service->enable([&](bool ok) { result = ok; });
        ASSERT_TRUE(mainQueue_->waitForWork(std::chrono::seconds(20))) << c.name;
        EXPECT_EQ(result, false) << c.name;
        // When logind gives no answer, the change is assumed to be in force: a needless restore
        // does less harm than a missing one.
        EXPECT_EQ(service->isEnabled(), c.recordedDisabled) << c.name;

        // Off (or the thermal cut-off) restores what the record says is in force.
        setHelper("1", 0);
        clearLog();
        state_->setActions(kSuspends);
        // Where logind still suspends, the record is clear and there is nothing to restore; the
        // other two cases must run the helper once.
        if (service->isEnabled()) {
            EXPECT_EQ(run(*service, false), true) << c.name;
            EXPECT_THAT(log(), ElementsAre("helper 0")) << c.name;
        }
        EXPECT_FALSE(service->isEnabled()) << c.name;
    }
}

// For a restore the same rule works the other way: the record is cleared when logind shows
// lid-close sleep back, not when the command reports success.
TEST_F(LidSleepControllerLidSwitchTest, ARestoreThatTimesOutKeepsWhatLogindStillHas) {
    state_->setActions(kIgnored);
    auto service = makeService(platform::Seconds(0.3));
    ASSERT_EQ(run(*service, true), true);
    setHelper("0", 0, "30");
    std::optional<bool> result;
    service->disable([&](bool ok) { result = ok; });
    ASSERT_TRUE(mainQueue_->waitForWork(std::chrono::seconds(20)));
    EXPECT_EQ(result, false);
    EXPECT_TRUE(service->isEnabled());  // still ignored: the next restore runs again

    state_->setActions(kSuspends);
    // The return value and the record differ here on purpose: false for the command that timed
    // out, yet no longer enabled, because logind now reports its usual actions.
    EXPECT_FALSE(service->disableAndDrain());  // times out again, but logind is back
    EXPECT_FALSE(service->isEnabled());
}

// A helper that runs as root must not be replaceable by an ordinary user, so existence alone is
// not enough. The directories above it are set up as root's with mode 0755 before the file
// appears, which leaves the file's owner as the one difference between the last two checks.
TEST_F(LidSleepControllerLidSwitchTest, TheHelperCountsAsInstalledOnlyWhenRootAloneCanReplaceIt) {
    auto service = makeService();
    EXPECT_FALSE(service->isHelperInstalled());  // nothing there
    EXPECT_EQ(service->helperPath(), "/usr/libexec/wakecup/wakecup-lid");
    for (const char* directory : {"/", "/usr", "/usr/libexec", "/usr/libexec/wakecup"}) {
        fileSystem_->addDirectory(directory, 0, 0, 0755);
    }
    fileSystem_->addFile(paths_.lidHelper, 1000, 1000, 0755);
    EXPECT_FALSE(service->isHelperInstalled());  // a user's copy
    // Adding the same path again replaces the user's entry with root's.
    fileSystem_->addFile(paths_.lidHelper, 0, 0, 0755);
    EXPECT_TRUE(service->isHelperInstalled());
}

// The alert blames the helper only when the helper failed; otherwise it names the desktop.
TEST_F(LidSleepControllerLidSwitchTest, AFailureNamesTheDesktopThatStoppedIt) {
    // Holders carry a user id, and the message depends on it: the id of the current user gives the
    // plain name, any other, such as me + 1, adds that it is another user's session.
    const auto me = platform::currentUserId();
    const platform::LidSwitchHolder mine{kXfce.who, "", me, 1, "xfce4-power-manager"};
    struct Case {
        const char* name;
        platform::LidSwitchHolder holder;
        bool leverEngages;
        int helperStatus;
        std::string desktop;
        // Cases that leave this out get false, which means that the holder is there before the
        // helper runs.
        bool cameWhileTheHelperRan = false;
    };
    const Case cases[] = {
        {"a program no lever speaks for",
         {"someone", "", me, 2, "some-daemon"},
         true,
         0,
         "\u201csome-daemon\u201d"},
        {"another user's",
         {"PowerDevil", "", me + 1, 3, ""},
         true,
         0,
         "\u201cPowerDevil\u201d in another user's session"},
        {"the lever fails", mine, false, 0, "xfce4-power-manager's settings"},
        {"the helper fails", mine, true, 1, ""},
        {"it works", mine, true, 0, ""},
        {"a program no lever speaks for took the lid while the helper ran",
         {"someone", "", me, 2, "some-daemon"},
         true,
         0,
         "\u201csome-daemon\u201d",
         true},
    };
    for (const auto& c : cases) {
        lidSwitch_.levers = {std::make_shared<FakeLever>(kXfce.who, log_, c.leverEngages)};
        if (c.cameWhileTheHelperRan) {
            // With no holder at first, the prevent gets as far as the helper, and the holder shows
            // up when the service looks again.
            state_->setHolders({}, {c.holder});
        } else {
            state_->setHolders({c.holder}, {c.holder});
        }
        setHelper("1", c.helperStatus);
        auto service = makeService();
        run(*service, true);
        // An empty name stands both for success and for a failure of the helper, so it must not be
        // read as a sign that the prevent worked.
        EXPECT_EQ(service->failedDesktop(), c.desktop) << c.name;
    }

    // The desktop's name replaces %1 in the desktop text; with an empty name the alert uses the
    // helper text instead.
    Wording wording = Wording::macOS();
    wording.lidSleepEnableErrorText = "the helper failed";
    wording.lidSleepDesktopErrorText = "Closing the lid is handled by %1.";
    EXPECT_EQ(alerts::lidSleepEnableError(wording, "KDE's power management").informativeText,
              "Closing the lid is handled by KDE's power management.");
    EXPECT_EQ(alerts::lidSleepEnableError(wording, "").informativeText, "the helper failed");
    // The macOS texts have no desktop to name and stay as they are.
    EXPECT_EQ(alerts::lidSleepEnableError(Wording::macOS(), "X").informativeText,
              alerts::lidSleepEnableError().informativeText);
}

// Settings an earlier run left changed are given back when the service starts, even when the
// password-free rule is gone (then no helper runs) and on a quit without it.
TEST_F(LidSleepControllerLidSwitchTest, LeversAreGivenBackAtStartAndQuitWithoutTheRule) {
    // Replaced before the service is created, so that the service finds no rule from the start.
    fileSystem_ = std::make_shared<FakeFileSystem>();  // no rule
    auto lever = std::make_shared<FakeLever>(kXfce.who, log_);
    lidSwitch_.levers = {lever};
    auto service = makeService();
    // The release at start runs on the service's queue; without waiting for it the count could
    // still be 0.
    service->drain();
    EXPECT_EQ(lever->releases, 1);
    // Reports success because no prevention is recorded and so no helper run is needed. The levers
    // are released a second time all the same.
    EXPECT_TRUE(service->disableAndDrain());
    EXPECT_EQ(lever->releases, 2);
    // This lever was not engaged in this run, so its releases leave no lines, and any line here
    // would come from the helper.
    EXPECT_TRUE(log().empty());  // the helper never ran
}

}  // namespace
}  // namespace wakecup::testing
