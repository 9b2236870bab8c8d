// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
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

TEST(ProcessTest, OutputGoesToTheNullDevice) {
    // Ask about the shell's own descriptors: a command substitution's stdout would be a pipe.
    const auto direct = runProcess("/bin/sh", {"-c",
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

}  // namespace
}  // namespace wakecup::platform
