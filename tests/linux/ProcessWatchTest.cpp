// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/ProcessWatch.h"
#include "support/PrivateBus.h"

namespace wakecup::linux_backend {
namespace {

using Outcome = ProcessWatch::Outcome;

// Starts real child processes through ProcessWatch and checks what is reported, when, and what is
// left running. A test gives the watch a command, an optional time limit and a callback; the
// report arrives from the Qt event loop, so the test has to run that loop, mostly through
// runUntil, before it reads the Outcome. Tests that end a watch early expect no report and ask the
// kernel through reaped and groupAlive whether the child and its process group are gone. The suite
// needs one QCoreApplication, which is made before the first test.
class ProcessWatchTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv for as long as it lives, so they must
        // be static like the application itself.
        static int argc = 1;
        static char name[] = "process_watch_test";
        static char* argv[] = {name, nullptr};
        // A process can have just one application object, so one that already exists is used.
        if (!QCoreApplication::instance()) {
            static QCoreApplication app(argc, argv);
        }
    }
    // Runs the event loop until `done` or a generous bound; whether `done` came.
    static bool runUntil(const std::function<bool()>& done) {
        return wakecup::testing::runUntil(done, std::chrono::seconds(20));
    }
    // Whether `pid` is gone for good: no process, not even a zombie, and not ours to reap.
    static bool reaped(pid_t pid) {
        int status = 0;
        // A zombie keeps its entry in /proc until it is reaped. With WNOHANG, waitpid returns 0
        // for a child still running and its pid for one just ended; -1 with ECHILD means that
        // there is no such child any more. errno is read last, directly after the call that sets
        // it.
        return !std::filesystem::exists("/proc/" + std::to_string(pid)) &&
               ::waitpid(pid, &status, WNOHANG) == -1 && errno == ECHILD;
    }
    // Whether process group `group` still has a member, after a moment for SIGKILL to land.
    static bool groupAlive(pid_t group) {
        // Signal 0 delivers nothing and just tests whether the group exists. Members that lost
        // their parent stay in the group until their new parent reaps them, so this looks up to
        // 200 times, 10 ms apart, for about two seconds.
        for (int i = 0; i < 200 && ::kill(-group, 0) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ::kill(-group, 0) == 0;
    }
    // For tests that read Outcome::output; a test that needs no output can pass default options
    // instead.
    static platform::SpawnOptions captured() { return {std::nullopt, true}; }
};

TEST_F(ProcessWatchTest, ReportsTheStatusAndTheOutputOnceFromTheEventLoop) {
    struct Case {
        std::string script;
        int status;
        std::string output;
    };
    // A child ended by a signal is reported as a shell would do it, as 128 plus the signal number:
    // SIGTERM is 15, which gives 143.
    const Case cases[] = {
        {"printf 'a\\nb'", 0, "a\nb"},
        {"echo partial; exit 3", 3, "partial\n"},
        {"kill -TERM $$", 128 + SIGTERM, ""},
        // More than a pipe holds: read while it runs, or the child never ends.
        {"head -c 300000 /dev/zero | tr '\\0' x", 0, std::string(300000, 'x')},
    };
    for (const auto& c : cases) {
        int calls = 0;
        std::optional<Outcome> outcome;
        bool onMainThread = false;
        const auto mainThread = std::this_thread::get_id();
        // Declared after the variables that its callback refers to, so it is destroyed before
        // them, also when an ASSERT leaves the test early.
        ProcessWatch watch("/bin/sh", {"-c", c.script}, captured(), std::nullopt,
                           [&](const Outcome& o) {
                               ++calls;
                               outcome = o;
                               onMainThread = std::this_thread::get_id() == mainThread;
                           });
        EXPECT_TRUE(watch.launched());
        // Even if the child has already ended, the report has to wait for the event loop, so a
        // caller can finish its own setup first.
        EXPECT_EQ(calls, 0) << c.script;
        ASSERT_TRUE(runUntil([&] { return outcome.has_value(); })) << c.script;
        EXPECT_TRUE(onMainThread);
        EXPECT_TRUE(outcome->result.launched);
        EXPECT_FALSE(outcome->result.timedOut);
        EXPECT_EQ(outcome->result.terminationStatus, c.status) << c.script;
        EXPECT_EQ(outcome->output, c.output) << c.script;
        EXPECT_FALSE(watch.running());
        // Nothing more comes.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        // The loop just ran for up to 100 ms more, so a second report would have raised the count
        // to 2.
        EXPECT_EQ(calls, 1) << c.script;
    }
}

TEST_F(ProcessWatchTest, AProgramThatCannotStartIsReportedFromTheEventLoopToo) {
    std::optional<Outcome> outcome;
    ProcessWatch watch("/nonexistent/program", {}, captured(), platform::Seconds(5),
                       [&](const Outcome& o) { outcome = o; });
    EXPECT_FALSE(watch.launched());
    // The failure is known at once from launched(), but the callback must not run inside the
    // constructor.
    EXPECT_FALSE(outcome.has_value());
    ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->result.launched);
    EXPECT_FALSE(outcome->result.succeeded());
}

TEST_F(ProcessWatchTest, TheTimeLimitKillsTheWholeGroupAndSaysSo) {
    std::optional<Outcome> outcome;
    // The shell says its pid (its group's) and leaves a member behind in the background.
    ProcessWatch watch("/bin/sh", {"-c", "echo $$; sleep 30 & wait"}, captured(),
                       platform::Seconds(1), [&](const Outcome& o) { outcome = o; });
    ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->result.timedOut);
    // SIGKILL is 9, so the status is 137.
    EXPECT_EQ(outcome->result.terminationStatus, 128 + SIGKILL);
    EXPECT_FALSE(outcome->result.succeeded());
    // The shell printed its pid before it was killed, so the output collected up to the time limit
    // must be part of the report. stol stops at the newline.
    const pid_t group = static_cast<pid_t>(std::stol(outcome->output));
    EXPECT_TRUE(reaped(group));
    // Killing the shell alone would leave the sleep running for about 30 seconds, far longer than
    // groupAlive waits.
    EXPECT_FALSE(groupAlive(group));
}

TEST_F(ProcessWatchTest, DestroyedEarlyItKillsTheGroupReapsTheChildAndReportsNothing) {
    bool called = false;
    pid_t pid = -1;
    {
        ProcessWatch watch("/bin/sh", {"-c", "sleep 30 & sleep 30; wait"}, captured(),
                           platform::Seconds(60), [&](const Outcome&) { called = true; });
        ASSERT_TRUE(watch.running());
        // Read now, since the watch is gone after the block. The pid also serves as the number of
        // the process group.
        pid = watch.pid();
        // Time for the shell to start its background member.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // No event loop has run since the block ended, so the destructor itself must have waited for
    // the child.
    EXPECT_TRUE(reaped(pid));
    EXPECT_FALSE(groupAlive(pid));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_FALSE(called);
}

TEST_F(ProcessWatchTest, CancelEndsTheChildWithoutAReport) {
    bool called = false;
    ProcessWatch watch("/bin/sh", {"-c", "sleep 30"}, {}, std::nullopt,
                       [&](const Outcome&) { called = true; });
    const pid_t pid = watch.pid();
    watch.cancel(platform::Seconds(0.3));
    // The child must be ended and reaped by the time cancel returns. The watch still exists here,
    // so running the loop below would bring out a late report.
    EXPECT_FALSE(watch.running());
    EXPECT_TRUE(reaped(pid));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_FALSE(called);
}

TEST_F(ProcessWatchTest, ARunDeletesItselfOnceReportedAndEndsWithItsOwner) {
    auto owner = std::make_unique<QObject>();
    std::optional<Outcome> outcome;
    ProcessWatch::run(
        "/bin/sh", {"-c", "echo done"}, captured(), platform::Seconds(20),
        [&](const Outcome& o) { outcome = o; }, owner.get());
    ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->output, "done\n");
    // deleteLater takes effect through a DeferredDelete event. Sending it now removes the reported
    // watch before the owner's children are searched.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(owner->findChild<ProcessWatch*>(), nullptr);

    bool called = false;
    ProcessWatch::run(
        "/bin/sh", {"-c", "sleep 30"}, {}, std::nullopt, [&](const Outcome&) { called = true; },
        owner.get());
    const auto* running = owner->findChild<ProcessWatch*>();
    ASSERT_NE(running, nullptr);
    // Copied because the watch is destroyed together with its owner on the next line.
    const pid_t pid = running->pid();
    // A QObject deletes its children, so this reaches the watch's destructor and must end the
    // child as early destruction does.
    owner.reset();
    EXPECT_TRUE(reaped(pid));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace wakecup::linux_backend
