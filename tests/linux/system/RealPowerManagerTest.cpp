// SPDX-License-Identifier: MIT
// The idle lock against the real xfce4-power-manager, on a private session bus under Xvfb, with
// UPower and logind mocked on a private system bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>

#include "platform/linux/system/DBusPowerManagement.h"
#include "support/PrivateBus.h"
#include "support/ScratchDirectory.h"

namespace wakecup::linux_backend {
namespace {

using wakecup::testing::PrivateBus;
using wakecup::testing::runUntil;
using wakecup::testing::ScratchDirectory;

const QString kPowerManager = QStringLiteral("/usr/bin/xfce4-power-manager");
const QString kXvfb = QStringLiteral("/usr/bin/Xvfb");
const QString kName = QStringLiteral("org.freedesktop.PowerManagement");
const QString kPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString kInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
// Handed to acquire and compared with the `why` field in logindHoldsALock, which recognises our
// lock by it.
const std::string kReason = "wakecup is keeping this computer awake";

// Asks the process to end and kills it if it is still there after five seconds. The second wait
// lets the killed process be collected before its QProcess is destroyed.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

class RealPowerManagerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv, so both must live as long as it
        // does; hence the statics.
        static int argc = 1;
        static char name[] = "system_real_power_manager_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            static QCoreApplication app(argc, argv);
        }
    }

    void SetUp() override {
        if (!QFile::exists(kPowerManager) || !QFile::exists(kXvfb)) {
            GTEST_SKIP() << "needs xfce4-power-manager and Xvfb (scripts/install-deps.sh)";
        }
        ASSERT_TRUE(session.isRunning());
        ASSERT_TRUE(system.isRunning());
        // It reads batteries and the lid from UPower and suspends through logind.
        ASSERT_TRUE(system.startMock(QStringLiteral("org.freedesktop.UPower"),
                                     {"--template", "upower"}, true));
        ASSERT_TRUE(system.startMock(QStringLiteral("org.freedesktop.login1"),
                                     {"--template", "logind"}, true));
        // It needs an X display; Xvfb picks a free one and tells us which.
        xvfb.setProgram(kXvfb);
        // With -displayfd 1 Xvfb writes its display number to stdout, the one stream left
        // connected to this process.
        xvfb.setArguments({"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
        xvfb.setStandardInputFile(QProcess::nullDevice());
        xvfb.setStandardErrorFile(QProcess::nullDevice());
        xvfb.start();
        ASSERT_TRUE(xvfb.waitForStarted(10000));
        // One read may bring only part of the line, so this waits on until a newline is there. Ten
        // seconds without new data end the loop, and if nothing came at all the check for an empty
        // display fails the setup.
        while (!xvfb.canReadLine() && xvfb.waitForReadyRead(10000)) {
        }
        const auto display = QString::fromUtf8(xvfb.readLine()).trimmed();
        ASSERT_FALSE(display.isEmpty());
        environment = QProcessEnvironment::systemEnvironment();
        // An inherited WAYLAND_DISPLAY could lead the power manager to the desktop running the
        // tests instead of Xvfb.
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Xvfb reports a bare number, while DISPLAY wants a colon before it: 99 becomes ":99".
        environment.insert(QStringLiteral("DISPLAY"), ":" + display);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.address());
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), system.address());
        // Its settings and caches stay in the scratch directory.
        const auto home = QString::fromStdString(scratch.string());
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + "/config");
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + "/cache");
        // Comes last because it needs the finished environment, the mocks and the display. A fatal
        // assertion in there leaves only that method, but gtest still skips the test body.
        startPowerManager();
    }

    // Also runs after a skipped or failed SetUp, so powerManager may be null and xvfb may never
    // have started; stop() returns at once for a process that is not running.
    void TearDown() override {
        if (powerManager) {
            stop(*powerManager);
        }
        stop(xvfb);
    }

    // Used for the first start and for each restart. The previous process must have ended by then,
    // because the assignment destroys its QProcess. It returns once the bus name is owned, which
    // can be before the power manager answers calls.
    void startPowerManager() {
        powerManager = std::make_unique<QProcess>();
        powerManager->setProgram(kPowerManager);
        powerManager->setProcessEnvironment(environment);
        powerManager->setStandardInputFile(QProcess::nullDevice());
        powerManager->setStandardOutputFile(QProcess::nullDevice());
        // The file is truncated at each start, so a failure message shows only the latest run's
        // log.
        powerManager->setStandardErrorFile(QString::fromStdString(scratch.string()) +
                                           "/power-manager.log");
        powerManager->start();
        ASSERT_TRUE(powerManager->waitForStarted(10000));
        ASSERT_TRUE(runUntil([&] { return registered(); }, std::chrono::seconds(30)))
            << scratch.read("power-manager.log");
    }

    // Asks the bus itself and not the power manager, so it gives an answer while the power manager
    // is away.
    bool registered() {
        return session.connection().interface()->isServiceRegistered(kName).value();
    }
    // The power manager's own view of its inhibitors.
    bool hasInhibit() {
        // An error reply counts as false, so runUntil can keep polling while the service is still
        // starting.
        const auto reply = session.call(kName, kPath, kInterface, QStringLiteral("HasInhibit"));
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }
    QStringList inhibitors() {
        const auto reply = session.call(kName, kPath, kInterface, QStringLiteral("GetInhibitors"));
        return reply.type() == QDBusMessage::ReplyMessage
                   ? reply.arguments().value(0).toStringList()
                   : QStringList();
    }
    // Whether logind holds our idle lock (the power manager holds its own key and lid locks).
    bool logindHoldsALock() {
        const auto reply = system.call(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
            return false;
        }
        // The array of structures has no ready-made Qt type, so it arrives as a QDBusArgument and
        // is unpacked by hand.
        const auto argument = reply.arguments().front().value<QDBusArgument>();
        bool ours = false;
        argument.beginArray();
        while (!argument.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            argument.beginStructure();
            // The order and types must follow the message: four strings, then two unsigned
            // integers. uid and pid are read only to reach the end of the structure.
            argument >> what >> who >> why >> mode >> uid >> pid;
            argument.endStructure();
            // `what` must be exactly "idle", so a combined lock such as "sleep:idle" would not
            // count. Keeping an earlier match lets the loop run to the end of the array before
            // endArray.
            ours = ours || (what == "idle" && who == "wakecup" && why.toStdString() == kReason);
        }
        argument.endArray();
        return ours;
    }

    // Members are destroyed in reverse order: the processes go before the buses they talk to, and
    // the scratch directory with their home and log goes last.
    ScratchDirectory scratch;
    PrivateBus session;
    PrivateBus system;
    QProcess xvfb;
    QProcessEnvironment environment;
    std::unique_ptr<QProcess> powerManager;
};

TEST_F(RealPowerManagerTest, KeepAwakeIsHeldAgainAfterThePowerManagerRestarts) {
    DBusPowerManagement power(session.connection(), system.connection(), DisplaySession::other);
    int lost = 0;
    power.setOnLost([&] { ++lost; });
    ASSERT_TRUE(power.acquire(kReason));
    // Just started, it may own its name a moment before it answers; logind holds until then.
    ASSERT_TRUE(runUntil([&] { return hasInhibit(); }));
    // Comparing the whole list also catches a lock taken twice, which would show up as a second
    // entry.
    EXPECT_EQ(inhibitors(), QStringList{"wakecup"});
    EXPECT_TRUE(runUntil([&] { return !logindHoldsALock(); }));

    // Ended as a crash ends it, then as a restart does.
    for (const bool crash : {true, false}) {
        SCOPED_TRACE(crash ? "killed" : "terminated");
        if (crash) {
            // kill gives the process no chance to clean up, so the bus has to notice the lost
            // connection; terminate lets it shut down by itself.
            powerManager->kill();
        } else {
            powerManager->terminate();
        }
        ASSERT_TRUE(powerManager->waitForFinished(10000));
        // The name must be gone before the restart, or startPowerManager would take the old
        // registration for the new one and return too early.
        ASSERT_TRUE(runUntil([&] { return !registered(); }));
        // While it is away, logind holds the machine.
        EXPECT_TRUE(runUntil([&] { return logindHoldsALock(); }));

        startPowerManager();
        // Starts once the name is registered again, so the recorded time covers regaining the lock
        // and not the power manager's start-up.
        QElapsedTimer sinceBack;
        sinceBack.start();
        ASSERT_TRUE(runUntil([&] { return hasInhibit(); }));
        // Shown in the test's output; the lock is taken again on the owner change itself.
        RecordProperty(crash ? "relock_after_kill_ms" : "relock_after_restart_ms",
                       static_cast<int>(sinceBack.elapsed()));
        EXPECT_EQ(inhibitors(), QStringList{"wakecup"});
        EXPECT_TRUE(runUntil([&] { return !logindHoldsALock(); }));
    }
    // Both outages were bridged by logind, so the owner must never have been told that the lock
    // was lost.
    EXPECT_EQ(lost, 0);

    power.release();
    EXPECT_TRUE(runUntil([&] { return !hasInhibit() && inhibitors().isEmpty(); }));
}

}  // namespace
}  // namespace wakecup::linux_backend
