// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

#include "platform/FileSystem.h"
#include "platform/ToolPaths.h"
#include "platform/linux/desktop/TerminationSignals.h"
#include "platform/linux/system/PkexecAdminShell.h"
#include "support/ScratchDirectory.h"
#include "wakecup/lid/SudoersRule.h"

namespace wakecup::linux_backend {
namespace {

using wakecup::testing::ScratchDirectory;

class AdminShellTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "system_admin_shell_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            static QCoreApplication app(argc, argv);
        }
    }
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
    ScratchDirectory dir;
};

TEST_F(AdminShellTest, RunsTheArgumentVectorAsItIsWithAFixedEnvironment) {
    ::setenv("WAKECUP_SECRET_TOKEN", "do-not-pass", 1);
    PkexecAdminShell shell(fakePkexec("run"));
    const auto marker = (dir.path() / "ran").string();
    // Quotes, backslashes and dollars reach the program untouched.
    const std::string word = "a\\b \"q\" 'x' $HOME `id`";
    const std::string script = "printf %s \"$1\" > \"$2\"";
    EXPECT_TRUE(shell.run({"/bin/sh", "-c", script, "sh", word, marker}));
    EXPECT_EQ(dir.read("calls"), "/bin/sh\n-c\n" + script + "\nsh\n" + word + "\n" + marker + "\n");
    EXPECT_EQ(dir.read("ran"), word);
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
        EXPECT_EQ(shell.run({"/bin/true"}), expected) << status;
    }
    // The command itself failing fails too.
    PkexecAdminShell shell(fakePkexec("run"));
    EXPECT_FALSE(shell.run({"/bin/sh", "-c", "exit 3"}));
}

TEST_F(AdminShellTest, AnEmptyCommandOrARelativeProgramIsRefusedWithoutAPrompt) {
    PkexecAdminShell shell(fakePkexec("0"));
    EXPECT_FALSE(shell.run({}));
    EXPECT_FALSE(shell.run({"true"}));
    EXPECT_FALSE(shell.run({"bin/sh", "-c", "true"}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "calls"));
}

TEST_F(AdminShellTest, MissingPkexecIsAFailure) {
    PkexecAdminShell shell((dir.path() / "no-such-pkexec").string());
    EXPECT_FALSE(shell.run({"/bin/true"}));
}

// The prompt stays open (pkexec waits for its dialog), then a signal to end arrives, as at
// logout. The wait keeps the event loop turning, the quit ends it within the bound, and the
// prompt is cancelled with everything it started, so the rule it would have written never is.
TEST_F(AdminShellTest, QuittingDuringThePromptCancelsItAndInstallsNothing) {
    const auto pidFile = (dir.path() / "pkexec.pid").string();
    const auto pkexec = dir.path() / "pkexec-waits";
    dir.write(pkexec.filename(), "#!/bin/sh\necho $$ > '" + pidFile + "'\nsleep 5\nexec \"$@\"\n");
    ::chmod(pkexec.c_str(), 0755);
    auto paths = platform::linuxToolPaths("/usr");
    paths.lidHelper = "/usr/bin/true";  // only root can replace it, as the rule requires
    paths.sudoersRule = (dir.path() / "rule").string();
    paths.oldSudoersRule = (dir.path() / "old-rule").string();
    SudoersRule rule(paths, std::make_shared<platform::PosixFileSystem>(),
                     std::make_shared<PkexecAdminShell>(pkexec.string()));

    TerminationSignals termination({SIGTERM}, [](int) { QCoreApplication::exit(0); });
    ASSERT_TRUE(termination.isActive());
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    std::optional<bool> installed;
    int ticksBeforeSignal = 0;
    QElapsedTimer sinceSignal;
    QTimer::singleShot(0, [&] { installed = rule.install(); });
    QTimer::singleShot(500, [&] {
        ticksBeforeSignal = ticks;
        sinceSignal.start();
        ::kill(::getpid(), SIGTERM);
    });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(3); });  // a safety net only
    const int status = QCoreApplication::exec();
    const auto quitTook = sinceSignal.elapsed();

    EXPECT_EQ(status, 0);
    EXPECT_LT(quitTook, 1000);
    EXPECT_GE(ticksBeforeSignal, 10);  // timers ran while the prompt was open
    ASSERT_TRUE(installed.has_value());
    EXPECT_FALSE(*installed);
    EXPECT_FALSE(std::filesystem::exists(rule.rulePath()));
    // The prompt was open, and pkexec's whole process group is gone, so nothing can go on to
    // install the rule later.
    ASSERT_TRUE(std::filesystem::exists(pidFile));
    const auto pid = static_cast<pid_t>(std::stol(dir.read("pkexec.pid")));
    QElapsedTimer gone;
    gone.start();
    while (::kill(-pid, 0) == 0 && gone.elapsed() < 2000) {
        ::usleep(10000);
    }
    EXPECT_EQ(::kill(-pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace wakecup::linux_backend
