// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"

namespace wakecup::platform {
namespace {

TEST(ProcessTest, ReportsTheExitStatus) {
    EXPECT_TRUE(runProcess("/bin/sh", {"-c", "exit 0"}).succeeded());
    const auto failed = runProcess("/bin/sh", {"-c", "exit 3"});
    EXPECT_TRUE(failed.launched);
    EXPECT_EQ(failed.terminationStatus, 3);
    EXPECT_FALSE(failed.succeeded());
}

TEST(ProcessTest, ArgumentsAreNeverInterpretedByAShell) {
    // A word with shell syntax in it arrives as one argument.
    const auto result = runProcess(
        "/bin/sh", {"-c", "[ \"$1\" = '$(exit 9); `x`' ] && [ $# -eq 1 ]", "sh", "$(exit 9); `x`"});
    EXPECT_TRUE(result.succeeded());
}

TEST(ProcessTest, AProgramThatCannotStartIsReportedAsNotLaunched) {
    const auto result = runProcess("/nonexistent/program", {});
    EXPECT_FALSE(result.launched);
    EXPECT_FALSE(result.succeeded());
}

TEST(ProcessTest, TheChildHasNoControllingTerminal) {
    // A password prompt reads /dev/tty; without a controlling terminal it fails at once.
    const auto result = runProcess("/bin/sh", {"-c", "read line < /dev/tty"}, Seconds(20));
    EXPECT_TRUE(result.launched);
    EXPECT_FALSE(result.timedOut);
    EXPECT_NE(result.terminationStatus, 0);
}

TEST(ProcessTest, InputAndOutputAreTheNullDevice) {
    // Ask about the shell's own descriptors: a command substitution's stdout would be a pipe.
    const auto direct = runProcess("/bin/sh", {"-c",
                                               "test \"$(readlink /proc/$$/fd/0)\" = /dev/null && "
                                               "test \"$(readlink /proc/$$/fd/1)\" = /dev/null && "
                                               "test \"$(readlink /proc/$$/fd/2)\" = /dev/null"});
    EXPECT_TRUE(direct.succeeded());
}

TEST(ProcessTest, AHangingChildIsKilledAtTheLimitAndReportedAsFailed) {
    const auto started = std::chrono::steady_clock::now();
    const auto result = runProcess("/bin/sh", {"-c", "sleep 30"}, Seconds(0.3));
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
    // Generous bound: the point is that it did not wait for the child's 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

TEST(ProcessTest, AFixedEnvironmentReplacesOursWhole) {
    ::setenv("WAKECUP_INHERITED", "yes", 1);
    EXPECT_TRUE(runProcess("/bin/sh", {"-c", "[ \"$WAKECUP_INHERITED\" = yes ]"}).succeeded());
    const std::vector<std::string> fixed{"PATH=/usr/bin:/bin", "ONLY=this"};
    EXPECT_TRUE(runProcess("/bin/sh",
                           {"-c",
                            "[ -z \"${WAKECUP_INHERITED+set}\" ] && [ \"$ONLY\" = this ] && "
                            "[ \"$PATH\" = /usr/bin:/bin ]"},
                           std::nullopt, fixed)
                    .succeeded());
    EXPECT_TRUE(
        runProcess("/usr/bin/env", {}, std::nullopt, std::vector<std::string>{}).succeeded());
    ::unsetenv("WAKECUP_INHERITED");
}

// Whether `pid` is gone for good: no process (not even a zombie) and not ours to reap.
bool reaped(pid_t pid) {
    int status = 0;
    return !std::filesystem::exists("/proc/" + std::to_string(pid)) &&
           ::waitpid(pid, &status, WNOHANG) == -1 && errno == ECHILD;
}

// Whether process group `group` still has a member, waiting a little for SIGKILL to land.
bool groupAlive(pid_t group) {
    for (int i = 0; i < 200 && ::kill(-group, 0) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ::kill(-group, 0) == 0;
}

TEST(ChildProcessTest, CapturesStandardOutputPastAPipesBuffer) {
    // More than a pipe holds, so the child blocks until it is read.
    auto child = startProcess("/bin/sh", {"-c", "head -c 200000 /dev/zero | tr '\\0' x; echo"},
                              SpawnOptions{std::nullopt, true});
    ASSERT_TRUE(child.launched());
    ASSERT_GE(child.outputDescriptor(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (child.readOutput() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(child.outputDescriptor(), -1);
    EXPECT_EQ(child.wait(Seconds(20)), 0);
    EXPECT_EQ(child.output(), std::string(200000, 'x') + "\n");
}

TEST(ChildProcessTest, ProgramsThatCannotStartHaveNoChild) {
    auto child = startProcess("/nonexistent/program", {}, SpawnOptions{std::nullopt, true});
    EXPECT_FALSE(child.launched());
    EXPECT_FALSE(child.running());
    EXPECT_EQ(child.outputDescriptor(), -1);
    EXPECT_EQ(child.wait(), std::nullopt);
}

TEST(ChildProcessTest, ReportsTheEndOnItsDescriptorAndWhenAskedWithoutWaiting) {
    auto child = startProcess("/bin/sh", {"-c", "sleep 0.2; kill -TERM $$"});
    ASSERT_TRUE(child.running());
    EXPECT_EQ(child.tryWait(), std::nullopt);
    if (child.exitDescriptor() >= 0) {
        pollfd exited{child.exitDescriptor(), POLLIN, 0};
        EXPECT_EQ(::poll(&exited, 1, 20000), 1);
    }
    EXPECT_EQ(child.wait(Seconds(20)), 128 + SIGTERM);
    EXPECT_FALSE(child.running());
    EXPECT_EQ(child.exitDescriptor(), -1);
}

TEST(ChildProcessTest, DestroyingItEarlyKillsTheGroupAndReapsTheChild) {
    pid_t pid = -1;
    {
        // A grandchild in the child's group, as pkexec's helpers are.
        auto child = startProcess("/bin/sh", {"-c", "sleep 30 & sleep 30; wait"});
        ASSERT_TRUE(child.running());
        pid = child.pid();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(::getpgid(pid), pid);
    }
    EXPECT_TRUE(reaped(pid));
    EXPECT_FALSE(groupAlive(pid));
}

TEST(ChildProcessTest, StopAsksWithSigtermAndKillsWhenTheGraceRunsOut) {
    struct Case {
        const char* script;
        int status;
    };
    const Case cases[] = {
        // Ends on SIGTERM after tidying up.
        {"trap 'exit 7' TERM; echo ready; while :; do sleep 0.05; done", 7},
        // Ignores it, so the grace runs out.
        {"trap '' TERM; echo ready; while :; do sleep 0.05; done", 128 + SIGKILL},
    };
    for (const auto& c : cases) {
        auto child = startProcess("/bin/sh", {"-c", c.script}, SpawnOptions{std::nullopt, true});
        ASSERT_TRUE(child.running());
        // The trap is set once it says so.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (child.output().empty() && child.readOutput() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const pid_t pid = child.pid();
        EXPECT_EQ(child.stop(Seconds(0.3)), c.status) << c.script;
        EXPECT_TRUE(reaped(pid)) << c.script;
        EXPECT_FALSE(groupAlive(pid)) << c.script;
    }
}

TEST(ProcessTest, TheTimeLimitEndsTheWholeProcessGroup) {
    const auto pidFile = std::filesystem::temp_directory_path() /
                         ("wakecup-process-group-" + std::to_string(::getpid()));
    std::filesystem::remove(pidFile);
    const auto result = runProcess(
        "/bin/sh", {"-c", "echo $$ > \"$1\"; sleep 30 & wait", "sh", pidFile.string()}, Seconds(1));
    EXPECT_TRUE(result.timedOut);
    ASSERT_TRUE(std::filesystem::exists(pidFile));
    std::ifstream in(pidFile);
    pid_t group = -1;
    in >> group;
    std::filesystem::remove(pidFile);
    ASSERT_GT(group, 0);
    EXPECT_TRUE(reaped(group));
    EXPECT_FALSE(groupAlive(group));  // the backgrounded sleep went too
}

}  // namespace
}  // namespace wakecup::platform
