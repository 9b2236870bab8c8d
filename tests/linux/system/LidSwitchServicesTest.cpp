// SPDX-License-Identifier: MIT
// logind's lid settings and lock holders, and xfce4-power-manager's lid lever, against private
// buses: a python-dbusmock logind and UPower, a real xfconfd and a real xfce4-power-manager.
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ToolPaths.h"
#include "platform/linux/system/LogindLidSwitch.h"
#include "platform/linux/system/SystemServices.h"
#include "platform/linux/system/XfconfLidLever.h"
#include "support/FakeAdminShell.h"
#include "support/FakeFileSystem.h"
#include "support/ManualMainQueue.h"
#include "support/PrivateBus.h"
#include "wakecup/lid/LidSleepController.h"

namespace wakecup::linux_backend {
namespace {

using wakecup::testing::PrivateBus;
using wakecup::testing::runUntil;
using wakecup::testing::ScratchDirectory;

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kUPower = QStringLiteral("org.freedesktop.UPower");
const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");
// The property paths repeat the channel name: xfconf and setXfconf pass them with "-c
// xfce4-power-manager", and the same string appears again as the first part of the path.
const std::string kOnAc = "/xfce4-power-manager/lid-action-on-ac";
const std::string kOnBattery = "/xfce4-power-manager/lid-action-on-battery";
// The logind mock reports every lock as taken by uid 1000.
constexpr uid_t kMockLockUid = 1000;

// Sets the logind mock's HandleLidSwitch* properties to argv[1], for the fake helpers.
constexpr const char* kSetLid = R"py(import sys, dbus
mock = dbus.Interface(dbus.SystemBus().get_object('org.freedesktop.login1',
                      '/org/freedesktop/login1'), 'org.freedesktop.DBus.Mock')
mock.UpdateProperties('org.freedesktop.login1.Manager', {
    'HandleLidSwitch': sys.argv[1], 'HandleLidSwitchExternalPower': sys.argv[1],
    'HandleLidSwitchDocked': 'ignore'})
)py";

// A fake `sudo`: "prevent" (setting 1) sets the mock to ignore, "restore" (0) to suspend, with
// the delays (seconds) in before-<setting> and after-<setting> around the change.
constexpr const char* kFakeSudo = R"sh(#!/bin/sh
dir=$(dirname "$0")
case "$2" in prevent) setting=1 ;; restore) setting=0 ;; *) exit 2 ;; esac
[ "$setting" = 1 ] && value=ignore || value=suspend
echo "helper $setting" >> "$dir/log"
sleep "$(cat "$dir/before-$setting" 2>/dev/null || echo 0)"
/usr/bin/python3 "$dir/set-lid.py" "$value" || exit 1
sleep "$(cat "$dir/after-$setting" 2>/dev/null || echo 0)"
)sh";

// Each test gets its own pair of buses and its own scratch home. Tests start just the services
// they need, so a test can also see what happens while logind is absent. SetUp points this process
// at the private buses, and environment() does the same for child processes.
class LidSwitchBusTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        // QCoreApplication keeps references to argc and argv for its whole life, so all three are
        // static like the application itself. The application is made once and shared by later
        // suites in the same process.
        static char name[] = "system_lid_switch_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            static QCoreApplication app(argc, argv);
        }
    }
    void SetUp() override {
        // Both buses must be up before their addresses are exported. A failed assertion here ends
        // SetUp, and gtest then skips the test body. The variables are overwritten for each test,
        // because every fixture has new buses.
        ASSERT_TRUE(session.isRunning());
        ASSERT_TRUE(system.isRunning());
        // sd-bus opens its connections from the environment, one per call.
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", system.address().toUtf8().constData(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", session.address().toUtf8().constData(), 1);
    }

    // Docked stays "ignore" whatever lidAction is, so the default start reads as
    // "suspend/suspend/ignore" in lidSetting(). AddProperties belongs to the mock's own control
    // interface; the properties it adds appear on the Manager interface.
    void startLogind(const QString& lidAction = QStringLiteral("suspend")) {
        ASSERT_TRUE(system.startMock(kLogind, {"--template", "logind"}, true));
        const QVariantMap properties{{"HandleLidSwitch", lidAction},
                                     {"HandleLidSwitchExternalPower", lidAction},
                                     {"HandleLidSwitchDocked", QStringLiteral("ignore")}};
        ASSERT_EQ(system.call(kLogind, kLogindPath, kMock, "AddProperties", {kManager, properties})
                      .type(),
                  QDBusMessage::ReplyMessage);
    }
    // Takes a lock on the logind mock; it is held while the returned reply lives.
    QDBusMessage inhibit(const QString& what, const QString& who, const QString& mode) {
        // The first argument follows logind's format, a colon-separated list of lock names, so one
        // call can take several locks. Mode "block" forbids the action, while "delay" only
        // postpones it.
        return system.call(kLogind, kLogindPath, kManager, "Inhibit",
                           {what, who, QStringLiteral("testing"), mode});
    }

    // xfconfd on the private session bus, keeping its files under `config`.
    void startXfconfd() {
        // The environment has to be set before start(), since a running process no longer picks up
        // changes to it. It carries the private session bus and the scratch XDG_CONFIG_HOME, which
        // keep the daemon away from the settings of whoever runs the tests.
        xfconfd.setProcessEnvironment(environment());
        xfconfd.setProgram("/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd");
        xfconfd.setStandardOutputFile(QProcess::nullDevice());
        xfconfd.setStandardErrorFile(QProcess::nullDevice());
        xfconfd.start();
        ASSERT_TRUE(xfconfd.waitForStarted(10000)) << "xfconfd (package xfconf) is needed";
        // waitForStarted only shows that the process exists. The name on the bus appears later,
        // and until then no client can reach the daemon by it.
        ASSERT_TRUE(runUntil([&] {
            return session.connection().interface()->isServiceRegistered("org.xfce.Xfconf").value();
        }));
    }
    void TearDown() override {
        // The power manager goes first, as it is a client of both xfconfd and the X server.
        // Processes a test never started are NotRunning and skipped. Each of the others gets five
        // seconds after SIGTERM and is then killed, so a stuck one cannot outlive the test.
        for (QProcess* process : {&powerManager, &xfconfd, &xvfb}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
    }
    QProcessEnvironment environment() const {
        // Starts from the caller's environment so that PATH and the like survive; insert()
        // replaces a value that is already there. Both bus addresses and all three home locations
        // must be redirected together, or a child would mix private and real settings.
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", session.address());
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", system.address());
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home.path() / "config").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home.path() / "cache").string()));
        env.insert("HOME", QString::fromStdString(home.string()));
        return env;
    }
    // The value xfconf-query prints, or absent when the property is not set.
    std::optional<std::string> xfconf(const std::string& property) {
        QProcess query;
        query.setProcessEnvironment(environment());
        query.start("xfconf-query",
                    {"-c", "xfce4-power-manager", "-p", QString::fromStdString(property)});
        // A timeout or a query that cannot start also gives nullopt, just like an unset property.
        // A check for nullopt therefore means most next to another property that was read
        // successfully.
        if (!query.waitForFinished(10000) || query.exitCode() != 0) {
            return std::nullopt;
        }
        // xfconf-query ends its output with a newline; trimming lets tests compare with plain
        // values such as "1".
        return query.readAllStandardOutput().trimmed().toStdString();
    }
    bool setXfconf(const std::string& property, const char* type, const std::string& value) {
        QProcess query;
        query.setProcessEnvironment(environment());
        // "-n" lets the query create a property that does not exist yet, and creating one needs
        // the type given with "-t". Without it, the first write into the empty scratch
        // configuration would fail.
        query.start("xfconf-query",
                    {"-c", "xfce4-power-manager", "-p", QString::fromStdString(property), "-n",
                     "-t", type, "-s", QString::fromStdString(value)});
        return query.waitForFinished(10000) && query.exitCode() == 0;
    }

    // The lid-sleep service over this logind, the lever and a fake helper.
    std::shared_ptr<LidSleepController> makeService(
        platform::Seconds timeout = LidSleepController::kCommandTimeout) {
        // The fake sudo finds set-lid.py, its log and the delay files through its own directory,
        // so all of them have to sit directly in home. It also needs the execute bit, which the
        // chmod below sets.
        home.write("sudo", kFakeSudo);
        home.write("set-lid.py", kSetLid);
        ::chmod((home.path() / "sudo").c_str(), 0755);
        // All tool paths are the usual ones under /usr except sudo, so privileged commands end in
        // the fake script and can change nothing but the mock.
        auto paths = platform::linuxToolPaths("/usr");
        paths.sudo = (home.path() / "sudo").string();
        // The sudoers rule for the current user is placed in the fake file system alone, so the
        // test needs no rule installed on the machine.
        auto fileSystem = std::make_shared<wakecup::testing::FakeFileSystem>();
        fileSystem->addFile(SudoersRule::rulePath(paths, platform::currentUserId()), 0, 0, 0440);
        platform::LidSwitchServices lidSwitch;
        lidSwitch.state = std::make_shared<LogindLidSwitch>();
        // The lever is given the uid the mock reports for its locks, not the uid of the test
        // process. With any other uid, handles() would turn down the power manager's lock and
        // enable would fail.
        lidSwitch.levers.push_back(std::make_shared<XfconfLidLever>(recordFile(), kMockLockUid));
        return LidSleepController::create(paths, fileSystem,
                                          std::make_shared<wakecup::testing::FakeAdminShell>(),
                                          mainQueue, timeout, lidSwitch);
    }
    // Makes the asynchronous call synchronous: drain() and then runPending() come before the
    // result is read. The completion writes to a local by reference, so it has to run before this
    // returns. If it does not, the result stays empty and equals neither true nor false, so the
    // caller's check fails.
    std::optional<bool> run(LidSleepController& service, bool prevent) {
        std::optional<bool> result;
        auto completion = [&](bool ok) { result = ok; };
        prevent ? service.enable(completion) : service.disable(completion);
        service.drain();
        mainQueue->runPending();
        return result;
    }
    std::filesystem::path recordFile() const { return home.path() / "state" / "xfpm-lid"; }
    std::string lidSetting() {
        // A new LogindLidSwitch asks the bus itself, so the answer does not depend on what the
        // service under test believes. The order is battery, external power, docked: after the
        // fake helper ran with 1 it reads "ignore/ignore/ignore".
        LogindLidSwitch logind;
        const auto actions = logind.actions();
        return actions ? actions->onBattery + "/" + actions->onExternalPower + "/" + actions->docked
                       : "unreachable";
    }

    // Members are destroyed in reverse order, so the buses, declared first, outlive the process
    // objects and the scratch directory.
    PrivateBus session;
    PrivateBus system;
    ScratchDirectory home;
    QProcess xfconfd;
    QProcess xvfb;
    QProcess powerManager;
    std::shared_ptr<wakecup::testing::ManualMainQueue> mainQueue =
        std::make_shared<wakecup::testing::ManualMainQueue>();
};

TEST_F(LidSwitchBusTest, ReadsLogindsLidActionsAndOnlyTheBlockingLidLocks) {
    LogindLidSwitch logind;
    // With nobody owning the logind name both reads give nullopt. That differs from an empty list
    // of holders, which would say that logind answered and nothing is locked.
    EXPECT_EQ(logind.actions(), std::nullopt);  // no logind
    EXPECT_EQ(logind.holders(), std::nullopt);
    startLogind();
    const auto actions = logind.actions();
    ASSERT_TRUE(actions.has_value());
    EXPECT_EQ(actions->onBattery, "suspend");
    EXPECT_EQ(actions->docked, "ignore");
    EXPECT_FALSE(actions->allIgnored());

    // The vector keeps all five replies, and so all five locks, alive until the test ends. The
    // first two must be found. Each of the others misses on one point: the mode is "delay", the
    // list has no lid lock, or the lock name merely begins with "handle-lid-switch", which a
    // substring search would accept.
    const std::vector<QDBusMessage> locks{
        inhibit("handle-lid-switch", "xfce4-power-manager", "block"),
        inhibit("handle-power-key:handle-lid-switch", "PowerDevil", "block"),
        inhibit("handle-lid-switch", "delayer", "delay"),
        inhibit("sleep:idle", "player", "block"),
        inhibit("handle-lid-switch-x", "lookalike", "block"),
    };
    for (const auto& lock : locks) {
        ASSERT_EQ(lock.type(), QDBusMessage::ReplyMessage);
    }
    const auto holders = logind.holders();
    ASSERT_TRUE(holders.has_value());
    std::vector<std::string> who;
    for (const auto& holder : *holders) {
        who.push_back(holder.who);
        EXPECT_EQ(holder.uid, kMockLockUid);
    }
    // ElementsAre also checks the order, which is the order in which the locks were taken.
    EXPECT_THAT(who, ::testing::ElementsAre("xfce4-power-manager", "PowerDevil"));
}

TEST_F(LidSwitchBusTest, AfterATimedOutCommandTheRecordIsLogindsSettingAndOffRestoresIt) {
    startLogind();
    struct Case {
        const char* name;
        const char* delayFile;  // where the helper hangs past the limit
        bool applied;
        // The limit the test sets: long enough for the helper's change to land where it makes
        // one, short where nothing happens before the hang.
        double timeoutSeconds;
    };
    const Case cases[] = {
        {"the helper changes logind, then hangs", "after-1", true, 5.0},
        {"the helper hangs before changing anything", "before-1", false, 1.0},
    };
    for (const auto& c : cases) {
        auto service = makeService(platform::Seconds(c.timeoutSeconds));
        home.write("before-1", "0");
        home.write("after-1", "0");
        home.write(c.delayFile, "60");
        std::optional<bool> result;
        service->enable([&](bool ok) { result = ok; });
        ASSERT_TRUE(mainQueue->waitForWork(std::chrono::seconds(30))) << c.name;
        EXPECT_EQ(result, false) << c.name;
        EXPECT_EQ(lidSetting(), c.applied ? "ignore/ignore/ignore" : "suspend/suspend/ignore")
            << c.name;
        EXPECT_EQ(service->isEnabled(), c.applied) << c.name;

        // Off, or the thermal cut-off: the controller restores because the record says so.
        if (service->isEnabled()) {
            EXPECT_EQ(run(*service, false), true) << c.name;
        }
        EXPECT_FALSE(service->isEnabled()) << c.name;
        EXPECT_EQ(lidSetting(), "suspend/suspend/ignore") << c.name;
    }
}

TEST_F(LidSwitchBusTest, XfconfLeverSetsNeverSleepAndGivesBackEvenAfterACrash) {
    startXfconfd();
    ASSERT_TRUE(setXfconf(kOnBattery, "uint", "1"));  // suspend; on AC: not set at all
    {
        // The inner scope destroys this lever without release(), as a crash would leave things.
        // What nextRun gives back can then come only from the record file.
        XfconfLidLever lever(recordFile(), kMockLockUid);
        ASSERT_TRUE(lever.engage());
        EXPECT_EQ(xfconf(kOnBattery), "0");
        EXPECT_EQ(xfconf(kOnAc), "0");
        EXPECT_TRUE(std::filesystem::exists(recordFile()));
        // A second engage (a prevent after a crash) keeps the user's values, not ours.
        ASSERT_TRUE(lever.engage());
    }  // the run ends without giving back
    XfconfLidLever nextRun(recordFile(), kMockLockUid);
    ASSERT_TRUE(nextRun.release());
    EXPECT_EQ(xfconf(kOnBattery), "1");
    // A property that did not exist before has to be removed again, not written with some default,
    // so the query must find nothing.
    EXPECT_EQ(xfconf(kOnAc), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(recordFile()));
    EXPECT_TRUE(nextRun.release());  // nothing left to give back

    // The holder's name and uid must both match. The same program run by another user, or another
    // program run by this user, is not something this lever can control.
    EXPECT_TRUE(nextRun.handles({"xfce4-power-manager", "", kMockLockUid, 1, ""}));
    EXPECT_FALSE(nextRun.handles({"xfce4-power-manager", "", kMockLockUid + 1, 1, ""}));
    EXPECT_FALSE(nextRun.handles({"PowerDevil", "", kMockLockUid, 1, ""}));
}

// A damaged record that names another setting of the channel, or a value no lid action has,
// gives back only the lid actions it holds as the lever wrote them.
TEST_F(LidSwitchBusTest, XfconfLeverSetsAsideRecordedSettingsThatAreNoLidAction) {
    startXfconfd();
    const std::string other = "/xfce4-power-manager/blank-on-ac";
    ASSERT_TRUE(setXfconf(other, "uint", "0"));
    ASSERT_TRUE(setXfconf(kOnAc, "uint", "0"));
    ASSERT_TRUE(setXfconf(kOnBattery, "uint", "0"));
    std::filesystem::create_directories(recordFile().parent_path());
    std::ofstream(recordFile()) << other << "\t!\t=u 0\n"
                                << kOnBattery << "\t=not a number\t=u 0\n"
                                << kOnAc << "\t=u 1\t=u 0\n";
    XfconfLidLever lever(recordFile(), kMockLockUid);
    EXPECT_TRUE(lever.release());
    EXPECT_EQ(xfconf(other), "0");
    EXPECT_EQ(xfconf(kOnBattery), "0");
    EXPECT_EQ(xfconf(kOnAc), "1");
    EXPECT_FALSE(std::filesystem::exists(recordFile()));
}

TEST(HelperPathTest, ThisBuildsHelperFirstThenThePackagesThenThisBuildsForMessages) {
    ScratchDirectory dir;
    const auto configured = (dir.path() / "local" / "wakecup-lid").string();
    const auto packaged = (dir.path() / "usr" / "wakecup-lid").string();
    EXPECT_EQ(chooseHelperPath(configured, packaged), configured);  // neither: name ours
    dir.write("usr/wakecup-lid", "");
    EXPECT_EQ(chooseHelperPath(configured, packaged), packaged);
    dir.write("local/wakecup-lid", "");
    EXPECT_EQ(chooseHelperPath(configured, packaged), configured);
}

// ---- a real xfce4-power-manager ---------------------------------------------------------------

class RealXfcePowerManagerTest : public LidSwitchBusTest {
  protected:
    void SetUp() override {
        LidSwitchBusTest::SetUp();
        // GTEST_SKIP in SetUp keeps the body from running, but TearDown still runs and finds no
        // process to stop. The paths tested are the ones startPowerManager() launches.
        if (::access("/usr/bin/xfce4-power-manager", X_OK) != 0 ||
            ::access("/usr/bin/Xvfb", X_OK) != 0) {
            GTEST_SKIP() << "needs xfce4-power-manager and Xvfb";
        }
        // It talks to logind only where logind runs; system_xfpm_namespace provides that.
        if (::access("/run/systemd/seats", F_OK) != 0) {
            GTEST_SKIP() << "no /run/systemd/seats: run through system_xfpm_namespace (root)";
        }
    }
    void startPowerManager() {
        // Both mocks, xfconfd and the settings are ready before the power manager starts, so it
        // finds them when it first looks.
        startLogind();
        ASSERT_TRUE(system.startMock(
            kUPower,
            {"--template", "upower", "-p",
             // On AC: xfce4-power-manager 4.18 crashes when told about battery power on a
             // display without DPMS, such as Xvfb's.
             R"({"LidIsPresent": true, "LidIsClosed": false, "OnBattery": false})"},
            true));
        startXfconfd();
        // Suspend on lid close on AC, without the screen-lock question first.
        ASSERT_TRUE(setXfconf(kOnAc, "uint", "1"));
        ASSERT_TRUE(
            setXfconf("/xfce4-power-manager/lock-screen-suspend-hibernate", "bool", "false"));

        // The display number lies between 200 and 699, clear of the low numbers desktops use, and
        // varies with the process so that parallel runs rarely collide. Process 1234 gives 1234 %
        // 500 = 234 and so display :434.
        const QString display = QStringLiteral(":%1").arg(200 + ::getpid() % 500);
        xvfb.start("/usr/bin/Xvfb", {display, "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        ASSERT_TRUE(xvfb.waitForStarted(10000));
        auto env = environment();
        env.insert("DISPLAY", display);
        // GTK may prefer a Wayland display when one is offered, which would put the power manager
        // on the developer's desktop instead of on Xvfb.
        env.remove("WAYLAND_DISPLAY");
        powerManager.setProcessEnvironment(env);
        // Merging the channels puts stderr into readAll(), so the failure message below shows why
        // the program gave up.
        powerManager.setProcessChannelMode(QProcess::MergedChannels);
        // Xvfb needs a moment before GTK can open the display; retry the start.
        ASSERT_TRUE(runUntil(
            [&] {
                // A process that exited because the display was not ready is started again on the
                // next round; one still running is left alone. The loop ends when the lid lock is
                // held, not when the process is up, since the lock shows that it has reached
                // logind.
                if (powerManager.state() == QProcess::NotRunning) {
                    powerManager.start("/usr/bin/xfce4-power-manager", {"--no-daemon"});
                    powerManager.waitForStarted(5000);
                }
                return holdsLid("xfce4-power-manager");
            },
            std::chrono::seconds(30)))
            << "xfce4-power-manager never took the lid: " << powerManager.readAll().toStdString();
    }
    bool holdsLid(const std::string& who) {
        LogindLidSwitch logind;
        const auto holders = logind.holders();
        // An unreachable logind counts as not holding, which lets the polling loop try again.
        return holders && std::any_of(holders->begin(), holders->end(),
                                      [&](const auto& holder) { return holder.who == who; });
    }
    void setLid(bool closed) {
        // Properties.Set takes its value as a D-Bus variant, so the bool is wrapped in
        // QDBusVariant; a bare bool would give the call the wrong signature.
        ASSERT_EQ(system
                      .call(kUPower, kUPowerPath, "org.freedesktop.DBus.Properties", "Set",
                            {kUPower, QStringLiteral("LidIsClosed"),
                             QVariant::fromValue(QDBusVariant(closed))})
                      .type(),
                  QDBusMessage::ReplyMessage);
    }
    std::size_t suspendCalls() {
        return system.methodCalls(kLogind, kLogindPath, "Suspend").size();
    }
    // Closes the lid and reports whether a Suspend reached logind within `wait`.
    bool closingTheLidSuspends(std::chrono::seconds wait) {
        // The mock's call log also holds earlier closings of the same test, so only a growth in
        // the count matters. The wait ends at the first new call but lasts the full time when none
        // comes. The lid is opened again either way, so that the next closing is a real change.
        const auto before = suspendCalls();
        setLid(true);
        const bool suspended = runUntil([&] { return suspendCalls() > before; }, wait);
        setLid(false);
        return suspended;
    }
};

TEST_F(RealXfcePowerManagerTest, ClosedLidModeKeepsTheMachineUpAndGivesEverythingBack) {
    startPowerManager();
    // The power manager does suspend on lid close, so the check below can fail.
    ASSERT_TRUE(closingTheLidSuspends(std::chrono::seconds(20)));

    // The service is created after the power manager holds its lid lock, so enable has to deal
    // with that lock through the lever as well as change logind's setting.
    auto service = makeService();
    ASSERT_EQ(run(*service, true), true);
    EXPECT_EQ(lidSetting(), "ignore/ignore/ignore");
    EXPECT_EQ(xfconf(kOnAc), "0");
    EXPECT_EQ(xfconf(kOnBattery), "0");
    // No Suspend may arrive; the power manager acts within a moment when it does (above).
    EXPECT_FALSE(closingTheLidSuspends(std::chrono::seconds(5)));

    ASSERT_EQ(run(*service, false), true);  // Off
    // AC goes back to the "1" written by startPowerManager(), and battery, which was never set,
    // goes back to absent.
    EXPECT_EQ(xfconf(kOnAc), "1");
    EXPECT_EQ(xfconf(kOnBattery), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(recordFile()));
    EXPECT_EQ(lidSetting(), "suspend/suspend/ignore");
    EXPECT_TRUE(closingTheLidSuspends(std::chrono::seconds(20)));  // its own behaviour again
}

TEST_F(RealXfcePowerManagerTest, AnUnknownHolderMakesThePreventFail) {
    startPowerManager();
    // Two programs now block the lid. The lever handles the power manager's lock but not this one,
    // and a single holder without a lever is enough to refuse. The variable has to stay in scope,
    // since dropping the reply would release the lock.
    const auto lock = inhibit("handle-lid-switch", "PowerDevil", "block");
    ASSERT_EQ(lock.type(), QDBusMessage::ReplyMessage);
    auto service = makeService();
    EXPECT_EQ(run(*service, true), false);
    EXPECT_FALSE(service->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(home.path() / "log"));  // the helper never ran
    EXPECT_EQ(xfconf(kOnAc), "1");                               // nothing changed
    EXPECT_EQ(lidSetting(), "suspend/suspend/ignore");
}

}  // namespace
}  // namespace wakecup::linux_backend
