// SPDX-License-Identifier: MIT
#include "wakecup/lid/LidSleepController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "support/FakeAdminShell.h"
#include "support/FakeFileSystem.h"
#include "support/ManualMainQueue.h"
#include "wakecup/lid/LidTestSupport.h"

namespace wakecup::testing {
namespace {

using ::testing::ElementsAre;

// A fake `sudo` that appends "start <args>" and "end <args>" to a log around a delay, and exits
// with a status; delay and status are read per setting ("1" for prevent, "0" for restore) from
// files the test writes.
constexpr const char* kFakeSudo = R"(#!/bin/sh
dir=$(dirname "$0")
case "$2" in prevent) setting=1 ;; restore) setting=0 ;; *) exit 2 ;; esac
echo "start $*" >> "$dir/log"
delay=$(cat "$dir/delay-$setting" 2>/dev/null || echo 0)
status=$(cat "$dir/status-$setting" 2>/dev/null || echo 0)
sleep "$delay"
echo "end $*" >> "$dir/log"
exit "$status"
)";

class LidSleepControllerTest : public ::testing::Test {
  protected:
    LidSleepControllerTest() {
        paths_ = platform::linuxToolPaths("/usr");
        paths_.sudo = dir_ / "sudo";
        paths_.lidHelper = "/opt/wakecup/wakecup-lid";
        writeFile(paths_.sudo, kFakeSudo, 0755);
        installRule(true);
    }

    std::shared_ptr<LidSleepController> makeService(
        platform::Seconds timeout = LidSleepController::kCommandTimeout) {
        return LidSleepController::create(paths_, fileSystem_, std::make_shared<FakeAdminShell>(),
                                          mainQueue_, timeout);
    }
    void installRule(bool installed) {
        const auto rule = SudoersRule::rulePath(paths_, platform::currentUserId());
        if (installed) {
            fileSystem_->addFile(rule, 0, 0, 0440);
        } else {
            fileSystem_->items.erase(rule);
        }
    }
    void setBehaviour(const std::string& setting, int status, const std::string& delay = "0") {
        writeFile(dir_ / ("status-" + setting), std::to_string(status));
        writeFile(dir_ / ("delay-" + setting), delay);
    }
    std::vector<std::string> log() const { return readLines(dir_ / "log"); }
    static std::string line(const char* event, const char* setting) {
        return std::string(event) + " /opt/wakecup/wakecup-lid " +
               (std::string(setting) == "1" ? "prevent" : "restore");
    }
    // Runs an enable to completion so the service records lid-close sleep as switched off.
    void enableSuccessfully(LidSleepController& service) {
        setBehaviour("1", 0);
        std::optional<bool> result;
        service.enable([&](bool ok) { result = ok; });
        service.drain();
        mainQueue_->runPending();
        ASSERT_EQ(result, true);
        ASSERT_TRUE(service.isEnabled());
        std::filesystem::remove(dir_ / "log");
    }

    TempDir dir_;
    platform::ToolPaths paths_;
    std::shared_ptr<FakeFileSystem> fileSystem_ = std::make_shared<FakeFileSystem>();
    std::shared_ptr<ManualMainQueue> mainQueue_ = std::make_shared<ManualMainQueue>();
};

TEST_F(LidSleepControllerTest, SuccessfulEnableRecordsTheStateBeforeItsCompletionRuns) {
    auto service = makeService();
    setBehaviour("1", 0);
    // Left empty until the completion runs, which keeps "not called yet" apart from "called while
    // the record was still false".
    std::optional<bool> enabledWhenCalled;
    service->enable([&](bool ok) {
        EXPECT_TRUE(ok);
        // Read inside the completion because a caller may ask the service at that point and must
        // find the new state there already.
        enabledWhenCalled = service->isEnabled();
    });
    EXPECT_FALSE(enabledWhenCalled.has_value()) << "the completion runs later, on the main queue";
    ASSERT_TRUE(mainQueue_->waitForWork());
    EXPECT_EQ(enabledWhenCalled, true);
    EXPECT_THAT(log(), ElementsAre(line("start", "1"), line("end", "1")));
}

TEST_F(LidSleepControllerTest, FailedCommandLeavesTheStateAndReportsFalse) {
    auto service = makeService();
    setBehaviour("1", 1);
    std::optional<bool> result;
    service->enable([&](bool ok) { result = ok; });
    ASSERT_TRUE(mainQueue_->waitForWork());
    EXPECT_EQ(result, false);
    EXPECT_FALSE(service->isEnabled());
}

TEST_F(LidSleepControllerTest, EnableThenDisableRunBothInOrderAndOnlyTheNewerCompletes) {
    auto service = makeService();
    enableSuccessfully(*service);
    // The delay keeps the enable running while the disable is queued behind it.
    setBehaviour("1", 0, "0.3");
    setBehaviour("0", 0);
    bool firstCalled = false;
    std::optional<bool> second;
    service->enable([&](bool) { firstCalled = true; });
    service->disable([&](bool ok) { second = ok; });
    service->drain();
    mainQueue_->runPending();

    // The end of the first command comes before the start of the second: commands queue up and do
    // not overlap.
    EXPECT_THAT(log(), ElementsAre(line("start", "1"), line("end", "1"), line("start", "0"),
                                   line("end", "0")));
    // The newer command has overtaken the enable, so its completion is dropped even though it ran
    // successfully.
    EXPECT_FALSE(firstCalled);
    EXPECT_EQ(second, true);
    EXPECT_FALSE(service->isEnabled());
}

TEST_F(LidSleepControllerTest, OlderSuccessAndNewerFailureLeaveTheEarlierState) {
    auto service = makeService();
    enableSuccessfully(*service);
    setBehaviour("0", 0, "0.2");  // restores for real, but is overtaken
    setBehaviour("1", 1);
    bool firstCalled = false;
    std::optional<bool> second;
    service->disable([&](bool) { firstCalled = true; });
    service->enable([&](bool ok) { second = ok; });
    service->drain();
    mainQueue_->runPending();

    EXPECT_FALSE(firstCalled);
    EXPECT_EQ(second, false);
    // The record is true from enableSuccessfully(). The overtaken disable succeeded but does not
    // change it, and the failed enable leaves it as it was.
    EXPECT_TRUE(service->isEnabled());
}

TEST_F(LidSleepControllerTest, WithoutTheRuleCommandsFailAtOnceAndRunNothing) {
    installRule(false);
    auto service = makeService();
    std::vector<bool> results;
    service->enable([&](bool ok) { results.push_back(ok); });
    // Without the rule the completion runs before enable() returns, so a caller must be ready for
    // it inside the call.
    EXPECT_THAT(results, ElementsAre(false)) << "called inside the call";
    service->disable([&](bool ok) { results.push_back(ok); });
    // A null completion is accepted on this path too; the list of results stays at two.
    service->disable(nullptr);
    EXPECT_THAT(results, ElementsAre(false, false));
    // A refused command does not count as a newer one, so it cannot overtake a command issued
    // earlier.
    EXPECT_EQ(service->commandGeneration(), 0);
    service->drain();
    EXPECT_EQ(mainQueue_->runPending(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "log"));
}

TEST_F(LidSleepControllerTest, DisableAndDrainWaitsForQueuedCommandsThenRestores) {
    auto service = makeService();
    setBehaviour("1", 0, "0.3");
    setBehaviour("0", 0);
    bool completionCalled = false;
    service->enable([&](bool) { completionCalled = true; });
    // Two enables in a row are both run, as the log shows; they are not merged into one.
    service->enable([&](bool) { completionCalled = true; });

    // Returns after all three commands have ended. Its restore is the newest of them, so the
    // completions of both enables are dropped when the main queue runs.
    EXPECT_TRUE(service->disableAndDrain());
    EXPECT_THAT(log(), ElementsAre(line("start", "1"), line("end", "1"), line("start", "1"),
                                   line("end", "1"), line("start", "0"), line("end", "0")));
    mainQueue_->runPending();
    EXPECT_FALSE(completionCalled);
    EXPECT_FALSE(service->isEnabled());
}

TEST_F(LidSleepControllerTest, DisableAndDrainReportsAFailedRestoreAndKeepsTheRecord) {
    auto service = makeService();
    enableSuccessfully(*service);
    setBehaviour("0", 3);
    EXPECT_FALSE(service->disableAndDrain());
    // The restore did not take effect, so the record must go on saying that lid-close sleep is
    // switched off.
    EXPECT_TRUE(service->isEnabled());
}

TEST_F(LidSleepControllerTest,
       DisableAndDrainWithoutTheRuleClearsTheRecordAndSaysWhetherItWasClear) {
    auto service = makeService();
    enableSuccessfully(*service);
    // Removed after the enable has succeeded, so the record is set but no command can run any
    // more.
    installRule(false);
    EXPECT_FALSE(service->disableAndDrain()) << "recorded as switched off, and no way back";
    EXPECT_FALSE(service->isEnabled());
    // The first call has cleared the record, so the second finds nothing to restore and reports
    // success.
    EXPECT_TRUE(service->disableAndDrain());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "log"));
}

TEST_F(LidSleepControllerTest, ResultArrivingAfterTheServiceIsGoneDoesNothing) {
    auto service = makeService();
    setBehaviour("1", 0, "0.1");
    bool called = false;
    service->enable([&](bool) { called = true; });
    service.reset();  // the queue finishes the command on its way out
    // The result is still posted and its work runs, but it finds the service gone and does not
    // call the completion.
    EXPECT_EQ(mainQueue_->runPending(), 1);
    EXPECT_FALSE(called);
    EXPECT_THAT(log(), ElementsAre(line("start", "1"), line("end", "1")));
}

TEST_F(LidSleepControllerTest, SudoAskingForAPasswordFailsInsteadOfWaiting) {
    // The script reads from the terminal itself and not from its input, and exits with 1 when
    // there is none to open.
    writeFile(paths_.sudo, "#!/bin/sh\nIFS= read -r password < /dev/tty || exit 1\nexit 0\n", 0755);
    auto service =
        makeService();  // the full 30 s bound: the failure must come from the missing terminal
    std::optional<bool> result;
    service->enable([&](bool ok) { result = ok; });
    // Twenty seconds is less than the command limit of 30 s, so a command that merely waited for
    // its limit would fail here.
    ASSERT_TRUE(mainQueue_->waitForWork(std::chrono::seconds(20)));
    EXPECT_EQ(result, false);
}

TEST_F(LidSleepControllerTest, CommandThatHangsIsEndedAndReportedAsFailure) {
    // Ignores the setting and the delay files, so the prevent and the restore hang alike.
    writeFile(paths_.sudo, "#!/bin/sh\nsleep 60\n", 0755);
    auto service = makeService(platform::Seconds(0.3));
    std::optional<bool> result;
    service->enable([&](bool ok) { result = ok; });
    ASSERT_TRUE(mainQueue_->waitForWork(std::chrono::seconds(20)));
    EXPECT_EQ(result, false);
    // The restore goes through the same script, so it is ended after 0.3 s as well and returns
    // false instead of blocking the caller for a minute.
    EXPECT_FALSE(service->disableAndDrain());
}

TEST_F(LidSleepControllerTest, SudoThatCannotBeStartedReportsFalse) {
    // Changed before makeService(), which passes the paths on. The rule is installed, so the
    // attempt to start the program is really made.
    paths_.sudo = dir_ / "missing-sudo";
    auto service = makeService();
    std::optional<bool> result;
    service->enable([&](bool ok) { result = ok; });
    // Unlike a missing rule, a program that cannot be started is reported through the main queue.
    ASSERT_TRUE(mainQueue_->waitForWork());
    EXPECT_EQ(result, false);
}

}  // namespace
}  // namespace wakecup::testing
