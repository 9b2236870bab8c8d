// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/linux/system/PkexecAdminShell.h"
#include "support/ScratchDirectory.h"
#include "wakecup/lid/SudoersRule.h"

namespace wakecup::linux_backend {
namespace {

using wakecup::testing::ScratchDirectory;

class AdminShellTest : public ::testing::Test {
  protected:
    // A stand-in for pkexec that records how it was called, then either runs the command as
    // pkexec would (status "run") or exits with a fixed status.
    std::string fakePkexec(const std::string& status) {
        const auto path = dir.path() / ("pkexec-" + status);
        const auto log = (dir.path() / "calls").string();
        std::string script =
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
            log +
            "'\n"
            "/usr/bin/env > '" +
            log + ".env'\n";
        script += status == "run" ? "exec \"$@\"\n" : "exit " + status + "\n";
        dir.write(path.filename(), script);
        ::chmod(path.c_str(), 0755);
        return path.string();
    }
    std::string script(const std::string& command) {
        return SudoersRule::administratorScriptText(command);
    }
    ScratchDirectory dir;
};

TEST_F(AdminShellTest, RunsTheDecodedCommandThroughShWithAFixedEnvironment) {
    ::setenv("WAKECUP_SECRET_TOKEN", "do-not-pass", 1);
    PkexecAdminShell shell(fakePkexec("run"));
    const auto marker = (dir.path() / "ran").string();
    // Quotes and backslashes survive the trip through the script literal.
    const std::string command = "printf '%s' \"a\\\\b \\\"q\\\"\" > '" + marker + "'";
    EXPECT_TRUE(shell.runScript(script(command)));
    EXPECT_EQ(dir.read("calls"), "/bin/sh\n-c\n" + command + "\n");
    EXPECT_EQ(dir.read("ran"), "a\\b \"q\"");
    const auto environment = dir.read("calls.env");
    EXPECT_EQ(environment.find("WAKECUP_SECRET_TOKEN"), std::string::npos);
    EXPECT_NE(environment.find("PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"), std::string::npos);
    ::unsetenv("WAKECUP_SECRET_TOKEN");
}

TEST_F(AdminShellTest, OnlyStatusZeroIsSuccess) {
    const std::pair<std::string, bool> cases[] = {
        {"0", true}, {"126", false}, {"127", false}, {"1", false}};
    for (const auto& [status, expected] : cases) {
        PkexecAdminShell shell(fakePkexec(status));
        EXPECT_EQ(shell.runScript(script("true")), expected) << status;
    }
    // The command itself failing fails too.
    PkexecAdminShell shell(fakePkexec("run"));
    EXPECT_FALSE(shell.runScript(script("exit 3")));
}

TEST_F(AdminShellTest, MalformedScriptIsRefusedWithoutAPrompt) {
    PkexecAdminShell shell(fakePkexec("0"));
    for (const char* bad : {"true", "do shell script \"true\"",
                            "do shell script \"a\" b\" with administrator privileges",
                            "do shell script \"trailing\\\" with administrator privileges"}) {
        EXPECT_FALSE(shell.runScript(bad)) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "calls"));
}

TEST_F(AdminShellTest, MissingPkexecIsAFailure) {
    PkexecAdminShell shell((dir.path() / "no-such-pkexec").string());
    EXPECT_FALSE(shell.runScript(script("true")));
}

}  // namespace
}  // namespace wakecup::linux_backend
