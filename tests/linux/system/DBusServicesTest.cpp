// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <tuple>

#include "platform/linux/system/DBusPowerManagement.h"
#include "platform/linux/system/DesktopNotifications.h"
#include "platform/linux/system/UPowerLidSensor.h"
#include "support/LogCapture.h"
#include "support/PrivateBus.h"
#include "wakecup/lid/ClamshellMonitor.h"

namespace wakecup::linux_backend {
namespace {

using wakecup::testing::PrivateBus;
using wakecup::testing::runUntil;

// Tests the Linux D-Bus clients for idle-sleep locks, waking displays, lid state and notifications
// against mock services. The fixtures own a session bus and a system bus; a test puts mocks on
// them, hands their connections to the object under test, and spins the event loop with runUntil
// until the asynchronous outcome appears. Outcomes are read from two sides: the object's own
// state, and what the mock recorded or logind lists. A mock and its methods have to be in place
// before the step that relies on them, except in the tests about services that arrive late, stall
// or change hands.
const QString kReason = QStringLiteral("wakecup is keeping this Mac awake");
const QString kGnome = QStringLiteral("org.gnome.SessionManager");
const QString kGnomePath = QStringLiteral("/org/gnome/SessionManager");
const QString kPmPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString kPmInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kUPower = QStringLiteral("org.freedesktop.UPower");
const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// GoogleTest builds a new fixture object for each test, so each test starts with two new buses,
// and bus names and recorded calls do not carry over from one test to the next.
class BusTest : public ::testing::Test {
  protected:
    // Qt needs an application object before the event loop can deliver D-Bus replies, signals and
    // timers. This runs once per test suite, and several suites share the process, hence the check
    // for an existing instance. QCoreApplication keeps references to argc and argv, so these are
    // static and live as long as the application does.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "system_dbus_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            static QCoreApplication app(argc, argv);
        }
    }
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // bus that did not start.
        ASSERT_TRUE(session.isRunning());
        ASSERT_TRUE(system.isRunning());
    }

    PrivateBus session;
    PrivateBus system;
};

// ---- idle-sleep locks ------------------------------------------------------------------------

class PowerManagementTest : public BusTest {
  protected:
    // The session kind matters to the tests that wake the displays; the lock tests leave it at the
    // default.
    std::unique_ptr<DBusPowerManagement> makePower(DisplaySession kind = DisplaySession::other) {
        return std::make_unique<DBusPowerManagement>(session.connection(), system.connection(),
                                                     kind);
    }
    // The argument is the Python body the mock runs for Inhibit: "ret = 42" answers with cookie
    // 42, and a body that raises answers with a D-Bus error. In the signature, "susu" is string,
    // uint32, string, uint32, and the answer "u" is the uint32 cookie that Uninhibit takes back.
    void startGnome(const QString& inhibit = QStringLiteral("ret = 42")) {
        ASSERT_TRUE(session.startGenericMock(kGnome, kGnomePath, kGnome));
        ASSERT_TRUE(session.addMethod(kGnome, kGnomePath, kGnome, "Inhibit", "susu", "u", inhibit));
        ASSERT_TRUE(session.addMethod(kGnome, kGnomePath, kGnome, "Uninhibit", "u", "", ""));
    }
    void startPowerManagement(const QString& name = "org.freedesktop.PowerManagement") {
        ASSERT_TRUE(session.startGenericMock(name, kPmPath, kPmInterface));
        ASSERT_TRUE(
            session.addMethod(name, kPmPath, kPmInterface, "Inhibit", "ss", "u", "ret = 7"));
        ASSERT_TRUE(session.addMethod(name, kPmPath, kPmInterface, "UnInhibit", "u", "", ""));
    }
    void startLogind() { ASSERT_TRUE(system.startMock(kLogind, {"--template", "logind"}, true)); }
    // Takes the idle-sleep lock and waits until every service asked has answered.
    void take(DBusPowerManagement& power, const QString& reason) {
        // acquire returns before the services have answered, so a true here says that asking has
        // begun, not that a lock is held.
        EXPECT_TRUE(power.acquire(reason.toStdString()));
        EXPECT_TRUE(runUntil([&] {
            const auto* locks = power.heldLocks();
            // A null result ends the wait as well, since a lock that was lost has nothing pending.
            // Callers therefore check heldLocks for null themselves before they rely on it.
            return locks == nullptr || !locks->pending();
        }));
    }
    // logind's inhibitors as "what/who/why/mode".
    std::vector<QString> inhibitors() {
        const auto reply =
            system.call(kLogind, kLogindPath, "org.freedesktop.login1.Manager", "ListInhibitors");
        std::vector<QString> result;
        // An error reply, for instance when no logind is on the bus, also yields an empty list. A
        // test that expects no inhibitors has to start logind first, or the check proves nothing.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return result;
        }
        // Qt hands over an array of structures undecoded, as a QDBusArgument. It has to be const
        // here: the const overloads of beginArray and beginStructure read, while the others write.
        const auto argument = reply.arguments().front().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            argument.beginStructure();
            // The fields are read in wire order, four strings and then two unsigned integers. The
            // uid and pid differ from run to run and are left out of the result.
            argument >> what >> who >> why >> mode >> uid >> pid;
            argument.endStructure();
            result.push_back(what + "/" + who + "/" + why + "/" + mode);
        }
        argument.endArray();
        return result;
    }
};

TEST_F(PowerManagementTest, GnomeTakesOnlyTheSessionManagerIdleSuspendLock) {
    startGnome();
    startLogind();
    auto power = makePower();
    take(*power, kReason);
    ASSERT_NE(power->heldLocks(), nullptr);
    // 42 is the value the mock's Inhibit body returns, so finding it here shows that the answer
    // was received and stored.
    EXPECT_EQ(power->heldLocks()->gnomeCookie, 42u);
    const auto calls = session.methodCalls(kGnome, kGnomePath, "Inhibit");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (QVariantList{QStringLiteral("wakecup"), 0u, kReason, 4u}));
    // logind is running and could have granted a lock, so an empty list shows that it holds none
    // for us once the desktop has granted its own.
    EXPECT_TRUE(inhibitors().empty());

    power->release();
    EXPECT_EQ(power->heldLocks(), nullptr);
    power->release();  // nothing held any more: nothing more is given back
    // Uninhibit goes out without waiting for an answer, so the mock's record is polled. The whole
    // list is then compared, so that a second entry recorded by the second release would fail the
    // test.
    ASSERT_TRUE(
        runUntil([&] { return !session.methodCalls(kGnome, kGnomePath, "Uninhibit").empty(); }));
    EXPECT_EQ(session.methodCalls(kGnome, kGnomePath, "Uninhibit"),
              (std::vector<QVariantList>{{42u}}));
}

// The same interface and path can be served under either of two bus names. Each name gets a round
// of its own on a new session bus, so a lock in the second round cannot come from the first name.
TEST_F(PowerManagementTest, KdeAndXfceTakeThePowerManagementLock) {
    for (const QString name :
         {"org.freedesktop.PowerManagement", "org.freedesktop.PowerManagement.Inhibit"}) {
        PrivateBus desktop;
        ASSERT_TRUE(desktop.startGenericMock(name, kPmPath, kPmInterface));
        ASSERT_TRUE(
            desktop.addMethod(name, kPmPath, kPmInterface, "Inhibit", "ss", "u", "ret = 7"));
        ASSERT_TRUE(desktop.addMethod(name, kPmPath, kPmInterface, "UnInhibit", "u", "", ""));
        startLogind();
        DBusPowerManagement power(desktop.connection(), system.connection(), DisplaySession::other);
        take(power, kReason);
        ASSERT_NE(power.heldLocks(), nullptr) << name.toStdString();
        EXPECT_EQ(power.heldLocks()->powerManagementCookie, 7u) << name.toStdString();
        EXPECT_EQ(desktop.methodCalls(name, kPmPath, "Inhibit"),
                  (std::vector<QVariantList>{{QStringLiteral("wakecup"), kReason}}));
        EXPECT_TRUE(inhibitors().empty());
        power.release();
        EXPECT_TRUE(runUntil([&] {
            return desktop.methodCalls(name, kPmPath, "UnInhibit") ==
                   std::vector<QVariantList>{{7u}};
        }));
        // The system bus is shared by both rounds and startLogind runs at the top of each, so the
        // mock has to be gone before the next round starts another.
        ASSERT_TRUE(system.killMock(kLogind));
    }
}

TEST_F(PowerManagementTest, BothDesktopLocksWhenBothAreThere) {
    startGnome();
    startPowerManagement();
    startLogind();
    auto power = makePower();
    take(*power, "r");
    // After release heldLocks returns null, so this pointer is used for the checks before the
    // release and not after it.
    const auto* locks = power->heldLocks();
    ASSERT_NE(locks, nullptr);
    EXPECT_EQ(locks->gnomeCookie, 42u);
    EXPECT_EQ(locks->powerManagementCookie, 7u);
    // With two desktop locks granted, no logind descriptor is kept either; the list below confirms
    // the same from logind's side.
    EXPECT_FALSE(locks->logindLock.valid());
    EXPECT_TRUE(inhibitors().empty());
    power->release();
    EXPECT_TRUE(runUntil([&] {
        return session.methodCalls(kGnome, kGnomePath, "Uninhibit").size() == 1u &&
               session.methodCalls("org.freedesktop.PowerManagement", kPmPath, "UnInhibit")
                       .size() == 1u;
    }));
}

TEST_F(PowerManagementTest, WithoutADesktopLockLogindHoldsAnIdleBlockLockUntilRelease) {
    startLogind();
    auto power = makePower();
    take(*power, kReason);
    // With kReason filled in, the one entry reads "idle/wakecup/wakecup is keeping this Mac
    // awake/block": it covers idle and not sleep as such, and it blocks rather than delays.
    EXPECT_EQ(inhibitors(), std::vector<QString>{"idle/wakecup/" + kReason + "/block"});
    const auto* locks = power->heldLocks();
    ASSERT_NE(locks, nullptr);
    ASSERT_TRUE(locks->logindLock.valid());
    // A logind inhibitor lasts until all copies of its descriptor are closed. Without
    // close-on-exec, a program started by this process would inherit a copy and keep the lock
    // alive after release.
    EXPECT_TRUE(fcntl(locks->logindLock.get(), F_GETFD) & FD_CLOEXEC);

    power->release();
    // Closing the descriptor is the whole release, so there is no method call to look for;
    // logind's list is polled until the entry disappears.
    EXPECT_TRUE(runUntil([&] { return inhibitors().empty(); }));
}

TEST_F(PowerManagementTest, ARefusedDesktopLockFallsBackToLogindAndIsLogged) {
    // The mock's Inhibit raises, which reaches the client as a D-Bus error reply with this name
    // and text. The service is present but refuses, unlike the tests where nobody owns the name.
    startGnome(
        QStringLiteral("raise dbus.exceptions.DBusException('not now', "
                       "name='org.gnome.SessionManager.GeneralError')"));
    startLogind();
    auto power = makePower();
    // The rule switches on debug output for this logging category, and the capture has to exist
    // before the lock is requested to see the refusal being logged.
    wakecup::testing::LogCapture capture(QStringLiteral("wakecup.linux.dbus.debug=true"));
    take(*power, "r");
    EXPECT_EQ(inhibitors().size(), 1u);
    ASSERT_NE(power->heldLocks(), nullptr);
    EXPECT_FALSE(power->heldLocks()->gnomeCookie.has_value());
    bool found = false;
    for (const auto& message : capture.messages(QStringLiteral("wakecup.linux.dbus"))) {
        // Both texts have to occur in the same message, so that the log ties the error to the call
        // that failed.
        found = found || (message.text.contains(QStringLiteral("Inhibit")) &&
                          message.text.contains(
                              QStringLiteral("org.gnome.SessionManager.GeneralError: not now")));
    }
    EXPECT_TRUE(found);
}

TEST_F(PowerManagementTest, WithNobodyToAskTheLockIsLostOrRefused) {
    auto power = makePower();  // buses up, but nobody to ask
    int lost = 0;
    power->setOnLost([&] { ++lost; });
    // acquire still succeeds, because the connections work and the outcome is not known yet. The
    // failure arrives later through the callback, once the event loop has run.
    ASSERT_TRUE(power->acquire("r"));
    ASSERT_TRUE(runUntil([&] { return lost > 0; }));
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(power->heldLocks(), nullptr);
    // Lost means not held: the next acquire asks again (and is lost again).
    ASSERT_TRUE(power->acquire("r"));
    ASSERT_TRUE(runUntil([&] { return lost == 2; }));

    // A QDBusConnection made from a name nobody registered is not connected. Nothing can be sent,
    // so acquire fails at once instead of reporting a loss later.
    DBusPowerManagement offline(QDBusConnection(QStringLiteral("no-such-connection")),
                                QDBusConnection(QStringLiteral("no-such-connection")),
                                DisplaySession::other);
    EXPECT_FALSE(offline.acquire("r"));
    EXPECT_EQ(offline.heldLocks(), nullptr);
}

TEST_F(PowerManagementTest, ThereIsOneLockAtMostAndDestructionGivesItBack) {
    startLogind();
    auto power = makePower();
    take(*power, "a");
    EXPECT_TRUE(power->acquire("b"));  // held already: keeps its first reason
    // The condition stays false, so this simply runs the event loop for 200 ms and gives a second
    // lock, if one had been requested, time to show up in logind's list.
    runUntil([] { return false; }, std::chrono::milliseconds(200));
    // One entry with reason "a" shows both that the second acquire added no lock and that it did
    // not replace the reason.
    EXPECT_EQ(inhibitors(), std::vector<QString>{"idle/wakecup/a/block"});
    power.reset();
    EXPECT_TRUE(runUntil([&] { return inhibitors().empty(); }));
}

// ---- a service that does not answer ----------------------------------------------------------

// The session manager takes its time over Inhibit. Nothing waits for it: the assertion is given
// out at once, the event loop keeps running, and the lock follows once it answers or once
// another owner of the name does.
TEST_F(PowerManagementTest, AStuckServiceHoldsNothingUpAndTheLockFollows) {
    // The three ways a slow call can end: the service answers after all, a new owner takes over
    // the name, or the lock is released while the answer is still due.
    enum class Then { answers, isReplaced, isReleasedFirst };
    startLogind();  // stands in while the session manager is away
    for (const auto then : {Then::answers, Then::isReplaced, Then::isReleasedFirst}) {
        SCOPED_TRACE(static_cast<int>(then));
        PrivateBus desktop;
        ASSERT_TRUE(desktop.startGenericMock(kGnome, kGnomePath, kGnome));
        // Sleeping 600 seconds outlasts the test, so in that round a cookie can come from the
        // replacement alone. The other rounds sleep 2 seconds, long enough to observe the waiting
        // state before 42 arrives.
        ASSERT_TRUE(desktop.addMethod(kGnome, kGnomePath, kGnome, "Inhibit", "susu", "u",
                                      then == Then::isReplaced
                                          ? "import time; time.sleep(600)"
                                          : "import time; time.sleep(2); ret = 42"));
        ASSERT_TRUE(desktop.addMethod(kGnome, kGnomePath, kGnome, "Uninhibit", "u", "", ""));
        // Declared after the bus it uses, so it is destroyed first and can still give back its
        // lock while that bus exists.
        DBusPowerManagement power(desktop.connection(), system.connection(), DisplaySession::other);
        int lost = 0;
        power.setOnLost([&] { ++lost; });

        const auto before = std::chrono::steady_clock::now();
        ASSERT_TRUE(power.acquire("r"));
        // A generous bound on "did not wait for the answer", which takes seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
        ASSERT_NE(power.heldLocks(), nullptr);
        // A nonzero gnomeCall means that the Inhibit call is still out. heldLocks is already
        // non-null then, although there is no GNOME cookie yet.
        EXPECT_NE(power.heldLocks()->gnomeCall, 0u);

        // Timers keep firing while the call is out.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        runUntil([] { return false; }, std::chrono::milliseconds(500));
        // A 20 ms timer has room for about 25 ticks in 500 ms. Asking for 10 leaves slack for a
        // loaded machine, yet still fails if the loop is blocked for most of that time.
        EXPECT_GE(ticks, 10);
        ticker.stop();

        switch (then) {
            case Then::answers:
                ASSERT_TRUE(runUntil([&] { return power.heldLocks()->gnomeCookie == 42u; }));
                break;
            case Then::isReplaced:
                // Killing the mock drops the stuck call together with its owner. The replacement
                // returns 43 rather than 42, so the cookie tells which of the two answered.
                ASSERT_TRUE(desktop.killMock(kGnome));
                ASSERT_TRUE(desktop.startGenericMock(kGnome, kGnomePath, kGnome));
                ASSERT_TRUE(desktop.addMethod(kGnome, kGnomePath, kGnome, "Inhibit", "susu", "u",
                                              "ret = 43"));
                ASSERT_TRUE(runUntil([&] { return power.heldLocks()->gnomeCookie == 43u; }));
                break;
            case Then::isReleasedFirst:
                // The late cookie is given straight back to the service that gave it.
                power.release();
                // The release comes about half a second into a 2 second answer, so cookie 42
                // arrives when nothing is wanted any more. Dropping it would leave the session
                // inhibited, hence the wait for its Uninhibit.
                ASSERT_TRUE(runUntil([&] {
                    return desktop.methodCalls(kGnome, kGnomePath, "Uninhibit") ==
                           std::vector<QVariantList>{{42u}};
                }));
                break;
        }
        // logind's lock covers the time without a GNOME cookie, so a slow, replaced or released
        // session manager does not count as a loss.
        EXPECT_EQ(lost, 0);
    }
}

// ---- locks that follow their service ----------------------------------------------------------

class LockFollowsServiceTest : public PowerManagementTest {
  protected:
    const QString pm = QStringLiteral("org.freedesktop.PowerManagement");

    // This one-argument overload hides the base class's take, so the call has to name the base
    // class.
    void take(DBusPowerManagement& power) { PowerManagementTest::take(power, kReason); }
    // A power manager coming back with its own cookies. Its name is on the bus a moment before
    // its methods are, as with services that own their name before they are ready.
    void restartPowerManagement(const QString& cookie) {
        ASSERT_TRUE(session.startGenericMock(pm, kPmPath, kPmInterface));
        // Here cookie is the Python body of the mocked method, such as "ret = 8", not the number
        // itself.
        ASSERT_TRUE(session.addMethod(pm, kPmPath, kPmInterface, "Inhibit", "ss", "u", cookie));
        ASSERT_TRUE(session.addMethod(pm, kPmPath, kPmInterface, "UnInhibit", "u", "", ""));
    }
    int lost = 0;
};

TEST_F(LockFollowsServiceTest, ARestartedPowerManagerIsAskedAgainWhileLogindStandsIn) {
    startPowerManagement(pm);
    startLogind();
    auto power = makePower();
    power->setOnLost([&] { ++lost; });
    take(*power);
    ASSERT_EQ(power->heldLocks()->powerManagementCookie, 7u);

    // Killing the mock takes its name off the bus and makes cookie 7 worthless. The lock has to
    // move to logind without the caller acquiring again.
    ASSERT_TRUE(session.killMock(pm));
    ASSERT_TRUE(runUntil([&] { return !inhibitors().empty(); }));
    EXPECT_EQ(inhibitors(), std::vector<QString>{"idle/wakecup/" + kReason + "/block"});
    EXPECT_FALSE(power->heldLocks()->powerManagementCookie.has_value());

    restartPowerManagement(QStringLiteral("ret = 8"));
    ASSERT_TRUE(runUntil([&] { return power->heldLocks()->powerManagementCookie == 8u; }));
    // The restarted mock keeps a record of its own, so this one entry is the new request. It
    // carries the same application name and reason as the first one.
    EXPECT_EQ(session.methodCalls(pm, kPmPath, "Inhibit"),
              (std::vector<QVariantList>{{QStringLiteral("wakecup"), kReason}}));
    EXPECT_TRUE(runUntil([&] { return inhibitors().empty(); }));  // the stand-in is given back
    EXPECT_EQ(lost, 0);

    // The old cookie is never sent to the new owner, which may have given it to someone else.
    power->release();
    EXPECT_TRUE(runUntil([&] {
        return session.methodCalls(pm, kPmPath, "UnInhibit") == std::vector<QVariantList>{{8u}};
    }));
}

// A service replaced in place: its name passes straight to a new connection while the old one
// is still on the bus. The lock is taken again from the new owner and given back to it.
TEST_F(LockFollowsServiceTest, ANameHandedToANewOwnerIsAskedAgainAndReleasedThere) {
    using Locks = DBusPowerManagement::Locks;
    // Describes one desktop service, so that the same steps can run for both. The member pointers
    // choose which cookie and owner fields of Locks to check.
    struct Desktop {
        QString name, path, interface, inhibitSignature, uninhibit;
        std::optional<std::uint32_t> Locks::* cookie;
        QString Locks::* owner;
    };
    // The two services differ in the Inhibit signature, "susu" against "ss", and in spelling:
    // Uninhibit for GNOME, UnInhibit for the power manager. D-Bus member names are case-sensitive,
    // so the spelling matters.
    const Desktop desktops[] = {
        {kGnome, kGnomePath, kGnome, "susu", "Uninhibit", &Locks::gnomeCookie, &Locks::gnomeOwner},
        {pm, kPmPath, kPmInterface, "ss", "UnInhibit", &Locks::powerManagementCookie,
         &Locks::powerManagementOwner},
    };
    startLogind();  // stands in until the new owner answers
    for (const auto& desktop : desktops) {
        SCOPED_TRACE(desktop.name.toStdString());
        PrivateBus bus;
        // Asks the bus itself for the unique name behind the well-known one. An error reply, as
        // when nobody owns the name, becomes an empty string.
        const auto ownerOf = [&] {
            const auto reply = bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "GetNameOwner", {desktop.name});
            return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().front().toString()
                                                              : QString();
        };
        // Methods go to one owner by its unique name, so that neither answers for the other.
        const auto addMethods = [&](const QString& owner, const QString& cookie) {
            ASSERT_TRUE(bus.addMethod(owner, desktop.path, desktop.interface, "Inhibit",
                                      desktop.inhibitSignature, "u", cookie));
            ASSERT_TRUE(bus.addMethod(owner, desktop.path, desktop.interface, desktop.uninhibit,
                                      "u", "", ""));
        };
        ASSERT_TRUE(bus.startGenericMock(desktop.name, desktop.path, desktop.interface));
        // The first owner's unique name has to be noted before the takeover, because afterwards
        // the well-known name leads to the second owner.
        const QString first = ownerOf();
        addMethods(first, "ret = 7");
        DBusPowerManagement power(bus.connection(), system.connection(), DisplaySession::other);
        power.setOnLost([&] { ++lost; });
        take(power);
        ASSERT_NE(power.heldLocks(), nullptr);
        ASSERT_EQ(power.heldLocks()->*desktop.cookie, 7u);
        EXPECT_EQ(power.heldLocks()->*desktop.owner, first);

        // dbusmock takes its name over from the one that holds it.
        ASSERT_TRUE(bus.startGenericMock(desktop.name, desktop.path, desktop.interface));
        // Both conditions are needed: an empty answer also differs from the first owner, but means
        // that nobody holds the name at that moment.
        ASSERT_TRUE(runUntil([&] { return ownerOf() != first && !ownerOf().isEmpty(); }));
        const QString second = ownerOf();
        // The name has already moved when these methods are added, so a request sent in between
        // fails and the lock depends on the client asking again.
        addMethods(second, "ret = 8");
        ASSERT_TRUE(runUntil([&] { return power.heldLocks()->*desktop.cookie == 8u; }));
        EXPECT_EQ(power.heldLocks()->*desktop.owner, second);

        power.release();
        EXPECT_TRUE(runUntil([&] {
            return bus.methodCalls(second, desktop.path, desktop.uninhibit) ==
                   std::vector<QVariantList>{{8u}};
        }));
        // The old owner is neither asked again nor handed the new owner's cookie.
        EXPECT_EQ(bus.methodCalls(first, desktop.path, "Inhibit").size(), 1u);
        // Giving cookie 7 back to the first owner is allowed, so the list may hold calls. What
        // must not appear there is 8, which the second owner issued.
        for (const auto& call : bus.methodCalls(first, desktop.path, desktop.uninhibit)) {
            EXPECT_NE(call, QVariantList{8u});
        }
        EXPECT_EQ(lost, 0);
    }
}

TEST_F(LockFollowsServiceTest, APowerManagerStillStartingIsAskedAgainShortly) {
    ASSERT_TRUE(session.startGenericMock(pm, kPmPath, kPmInterface));  // not answering yet
    startLogind();
    auto power = makePower();
    take(*power);
    // The power manager owns its name but has no Inhibit yet, so its answer is an error and
    // logind's lock stands in.
    ASSERT_EQ(inhibitors().size(), 1u);

    // Adding a method changes no bus name, so no ownership signal prompts the client. It has to
    // ask again by itself to obtain cookie 9.
    ASSERT_TRUE(session.addMethod(pm, kPmPath, kPmInterface, "Inhibit", "ss", "u", "ret = 9"));
    ASSERT_TRUE(runUntil([&] { return power->heldLocks()->powerManagementCookie == 9u; }));
    EXPECT_TRUE(runUntil([&] { return inhibitors().empty(); }));
    // The attempts made before the method existed are not in the mock's record, so the count
    // covers the successful request alone.
    EXPECT_EQ(session.methodCalls(pm, kPmPath, "Inhibit").size(), 1u);
}

TEST_F(LockFollowsServiceTest, WithNothingLeftToAskTheLockIsReportedLostOnce) {
    startPowerManagement(pm);  // and no logind
    auto power = makePower();
    power->setOnLost([&] { ++lost; });
    take(*power);

    ASSERT_TRUE(session.killMock(pm));
    // With no logind on the system bus there is nothing to fall back on, so the death of the one
    // service holding a lock ends in the lost callback.
    ASSERT_TRUE(runUntil([&] { return lost == 1; }));
    EXPECT_EQ(power->heldLocks(), nullptr);
    power->release();  // harmless

    // A lost lock is not taken again when the service returns.
    restartPowerManagement(QStringLiteral("ret = 8"));
    // Leaves half a second in which a wrongly repeated request would reach the returned service
    // and appear in its record.
    runUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(session.methodCalls(pm, kPmPath, "Inhibit").empty());
    EXPECT_EQ(lost, 1);
}

// The lock starts out on logind because no desktop service is there. A desktop that appears later
// takes over, and logind's lock goes once the GNOME cookie is in hand.
TEST_F(LockFollowsServiceTest, ADesktopThatStartsLaterIsAskedTooAndLogindsLockGoes) {
    startLogind();
    auto power = makePower();
    take(*power);
    ASSERT_EQ(inhibitors().size(), 1u);

    startGnome();
    ASSERT_TRUE(runUntil([&] { return power->heldLocks()->gnomeCookie == 42u; }));
    EXPECT_EQ(session.methodCalls(kGnome, kGnomePath, "Inhibit"),
              (std::vector<QVariantList>{{QStringLiteral("wakecup"), 0u, kReason, 4u}}));
    EXPECT_TRUE(runUntil([&] { return inhibitors().empty(); }));
}

TEST_F(LockFollowsServiceTest, ARestartedLogindGetsAFreshLockWithTheSameReason) {
    startLogind();
    auto power = makePower();
    take(*power);
    // The unique name of the logind connection that granted the lock. A restarted logind gets a
    // different one, which tells the fresh lock from the old.
    const QString firstOwner = power->heldLocks()->logindOwner;
    EXPECT_TRUE(firstOwner.startsWith(':'));

    ASSERT_TRUE(system.killMock(kLogind));
    startLogind();
    // A changed owner is not enough by itself; the new logind also has to list the inhibitor
    // before its reason can be compared.
    ASSERT_TRUE(runUntil(
        [&] { return power->heldLocks()->logindOwner != firstOwner && !inhibitors().empty(); }));
    EXPECT_EQ(inhibitors(), std::vector<QString>{"idle/wakecup/" + kReason + "/block"});
    power->release();
    EXPECT_TRUE(runUntil([&] { return inhibitors().empty(); }));
}

// ---- waking the displays ----------------------------------------------------------------------

TEST_F(PowerManagementTest, WaylandOnGnomeTurnsMutterPowerSavingOff) {
    const QString mutter = QStringLiteral("org.gnome.Mutter.DisplayConfig");
    const QString path = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
    ASSERT_TRUE(session.startGenericMock(mutter, path, mutter));
    // The property starts at 3, so reading 0 below shows that declareUserActivity changed it and
    // that it was not simply the initial value.
    ASSERT_EQ(
        session
            .call(mutter, path, "org.freedesktop.DBus.Mock", "AddProperty",
                  {mutter, QStringLiteral("PowerSaveMode"), QVariant::fromValue(QDBusVariant(3))})
            .type(),
        QDBusMessage::ReplyMessage);
    auto power = makePower(DisplaySession::wayland);
    EXPECT_TRUE(power->declareUserActivity("wakecup lid opened"));
    // The change is made asynchronously, so the property is read until it shows. Get wraps its
    // answer in a D-Bus variant, which is why the value is unpacked twice.
    EXPECT_TRUE(runUntil([&] {
        const auto reply = session.call(mutter, path, kProperties, "Get",
                                        {mutter, QStringLiteral("PowerSaveMode")});
        return reply.type() == QDBusMessage::ReplyMessage &&
               reply.arguments().front().value<QDBusVariant>().variant().toInt() == 0;
    }));
}

TEST_F(PowerManagementTest, ElsewhereTheScreenSaverIsToldOfActivity) {
    const QString saver = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
    // No X display and no Mutter: every kind of session ends at the screen saver.
    const char* display = std::getenv("DISPLAY");
    // Copied into a string because the pointer from getenv may no longer be valid once the
    // environment is changed.
    const std::string savedDisplay = display ? display : "";
    ::unsetenv("DISPLAY");
    DBusPowerManagement offline(QDBusConnection(QStringLiteral("no-such-connection")),
                                QDBusConnection(QStringLiteral("no-such-connection")),
                                DisplaySession::x11);
    // Without a display or a working bus there is no way left to wake the screen, and that is
    // reported as false rather than as a success.
    EXPECT_FALSE(offline.declareUserActivity("wakecup lid opened"));

    ASSERT_TRUE(session.startGenericMock(saver, path, saver));
    ASSERT_TRUE(session.addMethod(saver, path, saver, "SimulateUserActivity", "", "", ""));
    // Keeps all three objects alive until the end of the test, so none is destroyed while its call
    // may still be on the way.
    std::vector<std::unique_ptr<DBusPowerManagement>> powers;
    for (auto kind : {DisplaySession::x11, DisplaySession::wayland, DisplaySession::other}) {
        powers.push_back(makePower(kind));
        EXPECT_TRUE(powers.back()->declareUserActivity("wakecup lid opened"));
    }
    // Three calls, one for each session kind. Wayland is among them because no Mutter service is
    // on this bus.
    EXPECT_TRUE(runUntil(
        [&] { return session.methodCalls(saver, path, "SimulateUserActivity").size() == 3u; }));
    if (!savedDisplay.empty()) {
        ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    }
}

// ---- the lid --------------------------------------------------------------------------------

class LidTest : public BusTest {
  protected:
    // The parameters are a JSON object of property values handed to the mock template; "{}" keeps
    // the template's own defaults.
    void startUPower(const QString& parameters = "{}") {
        ASSERT_TRUE(system.startMock(kUPower, {"--template", "upower", "-p", parameters}, true));
    }
    // Set takes its value as a D-Bus variant, so the bool is wrapped in a QDBusVariant; a bare
    // bool would give the message another signature. The tests rely on the mock announcing the
    // change to its listeners.
    void setUPower(const QString& property, bool value) {
        ASSERT_EQ(system
                      .call(kUPower, kUPowerPath, kProperties, "Set",
                            {kUPower, property, QVariant::fromValue(QDBusVariant(value))})
                      .type(),
                  QDBusMessage::ReplyMessage);
    }
    // Makes the logind mock emit PrepareForSleep, with true before the machine sleeps and false
    // after it has resumed. EmitSignal takes the signal's arguments as a list of variants, hence
    // the wrapping.
    void prepareForSleep(bool starting) {
        ASSERT_EQ(system
                      .call(kLogind, kLogindPath, "org.freedesktop.DBus.Mock", "EmitSignal",
                            {QStringLiteral("org.freedesktop.login1.Manager"),
                             QStringLiteral("PrepareForSleep"), QStringLiteral("b"),
                             QVariantList{QVariant::fromValue(QDBusVariant(starting))}})
                      .type(),
                  QDBusMessage::ReplyMessage);
    }
};

TEST_F(LidTest, TheLidIsUPowersLidIsClosedWhileALidIsPresent) {
    // Created before UPower is on the bus, so the sensor also has to notice the service appearing
    // later.
    UPowerLidSensor sensor(system.connection());
    EXPECT_EQ(sensor.isClosed(), std::nullopt);  // no UPower: unknown
    startUPower(R"({"LidIsPresent": true, "LidIsClosed": true})");
    EXPECT_TRUE(runUntil([&] { return sensor.isClosed() == true; }));
    setUPower("LidIsClosed", false);
    // An unknown lid compares unequal to both true and false, so this passes only for a lid known
    // to be open.
    EXPECT_TRUE(runUntil([&] { return sensor.isClosed() == false; }));
    // The lid is set closed before it is declared absent, so the unknown result has to come from
    // LidIsPresent and not from an open lid.
    setUPower("LidIsClosed", true);
    setUPower("LidIsPresent", false);
    EXPECT_TRUE(runUntil([&] { return sensor.isClosed() == std::nullopt; }));

    UPowerLidSensor offline(QDBusConnection(QStringLiteral("no-such-connection")));
    EXPECT_EQ(offline.subscribe([] {}), nullptr);
    EXPECT_EQ(offline.isClosed(), std::nullopt);
}

// A stopped UPower answers nothing. Reading the lid does not wait for it: the lid is unknown,
// and once UPower answers, the closed lid is reported and read.
TEST_F(LidTest, AStoppedUPowerHoldsNothingUpAndTheClosedLidFollows) {
    startUPower(R"({"LidIsPresent": true, "LidIsClosed": true})");
    // The bus knows which process owns each connection, so it can name the mock's process for the
    // signals below.
    const auto owner = system.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetConnectionUnixProcessID", {kUPower});
    ASSERT_EQ(owner.type(), QDBusMessage::ReplyMessage);
    const auto pid = static_cast<pid_t>(owner.arguments().front().toUInt());
    // A stopped process keeps its connection and its bus name but answers nothing. Killing it
    // would instead remove the name, which is a different case.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);

    UPowerLidSensor sensor(system.connection());
    int changes = 0;
    auto subscription = sensor.subscribe([&] { ++changes; });
    ASSERT_NE(subscription, nullptr);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(sensor.isClosed(), std::nullopt);
    // A generous bound on "did not wait for UPower", which would take the call's timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
    // Runs the event loop while UPower is silent; a lid that is still unknown must not be
    // announced as a change.
    runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(changes, 0);

    // The resumed process works through the messages that queued up meanwhile, so the sensor's
    // pending read is answered now and gives the single report.
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(runUntil([&] { return changes == 1; }));
    EXPECT_EQ(sensor.isClosed(), true);
}

TEST_F(LidTest, EachLidChangeAndEachResumeIsReportedOnce) {
    startUPower();
    ASSERT_TRUE(system.startMock(kLogind, {"--template", "logind"}, true));
    UPowerLidSensor sensor(system.connection());
    std::vector<std::optional<bool>> seen;
    auto subscription = sensor.subscribe([&] { seen.push_back(sensor.isClosed()); });
    ASSERT_NE(subscription, nullptr);
    // Signals from one sender arrive in order, so the battery change is seen before the lid's.
    setUPower("OnBattery", true);
    setUPower("LidIsClosed", true);
    ASSERT_TRUE(runUntil([&] { return seen.size() >= 1; }));
    setUPower("LidIsClosed", false);
    ASSERT_TRUE(runUntil([&] { return seen.size() >= 2; }));
    prepareForSleep(true);
    prepareForSleep(false);
    ASSERT_TRUE(runUntil([&] { return seen.size() >= 3; }));
    // The battery change and the start of sleep add nothing, while the close, the open and the
    // resume add one each: 0 + 1 + 1 + 0 + 1 = 3.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], true) << "told once the state is up to date";

    subscription.reset();
    EXPECT_EQ(sensor.watcherCount(), 0u);
}

TEST_F(LidTest, NothingIsReportedThroughAnEndedSubscription) {
    startUPower();
    UPowerLidSensor sensor(system.connection());
    int endedCount = 0, keptCount = 0;
    // Declared before the subscriptions are made because the first callback captures two of them
    // by reference and resets them.
    std::unique_ptr<platform::LidSubscription> selfEnding, ended, kept;
    // The first watcher ends the next one's subscription, and its own, while being told.
    selfEnding = sensor.subscribe([&] {
        // The second watcher is due in the same round of notifications. Ending it here must keep
        // it from being called, so endedCount stays 0.
        ended.reset();
        selfEnding.reset();
    });
    ended = sensor.subscribe([&] { ++endedCount; });
    kept = sensor.subscribe([&] { ++keptCount; });
    setUPower("LidIsClosed", true);
    ASSERT_TRUE(runUntil([&] { return keptCount == 1; }));
    // A second change shows that the surviving watcher is still served after two others were
    // removed in the middle of a round.
    setUPower("LidIsClosed", false);
    ASSERT_TRUE(runUntil([&] { return keptCount == 2; }));
    EXPECT_EQ(endedCount, 0);
    EXPECT_EQ(sensor.watcherCount(), 1u);
}

TEST_F(LidTest, ClamshellMonitorReportsEachRealChangeOnce) {
    startUPower(R"({"LidIsClosed": false})");
    auto sensor = std::make_shared<UPowerLidSensor>(system.connection());
    auto monitor = std::make_shared<ClamshellMonitor>(sensor);
    std::vector<bool> changes;
    monitor->setOnLidStateChange([&](bool closed) { changes.push_back(closed); });
    monitor->start();
    EXPECT_FALSE(monitor->isLidClosed());

    setUPower("LidIsClosed", true);
    ASSERT_TRUE(runUntil([&] { return changes.size() == 1; }));
    setUPower("LidIsClosed", true);  // announced again, but nothing moved
    // Set to true, true and then false, the lid yields the list {true, false}. Had the repeated
    // close been reported, the second entry would be true.
    setUPower("LidIsClosed", false);
    ASSERT_TRUE(runUntil([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(monitor->isLidClosed());
    monitor->stop();
    // stop has to end the monitor's subscription at the sensor, not merely silence its callback.
    EXPECT_EQ(sensor->watcherCount(), 0u);
}

// A UPower that holds its answer to a read back until told, so that a signal can overtake it.
class LateReplyingUPower final : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        // Returning false tells QtDBus that the message was not handled here, so just the read of
        // all properties is held back.
        if (message.member() != QStringLiteral("GetAll")) {
            return false;
        }
        // Without this QtDBus would send a reply of its own once the handler returns, and the
        // answer could not be held back.
        message.setDelayedReply(true);
        heldRead = message;
        return true;
    }
    // Has no valid type until a read arrives, which is how the test knows that the sensor's call
    // is waiting.
    QDBusMessage heldRead;
};

// UPower answers a read with what it knew then. A PropertiesChanged handed over before that
// answer is newer than it, and must not be overwritten by it.
TEST_F(LidTest, ALidSignalOvertakingAnOlderReadKeepsItsValue) {
    const QString name = QStringLiteral("late-upower");
    // A connection of its own lets the fake service talk to the sensor as a separate bus client.
    // The name is local to Qt and is used at the end to close it.
    auto upower = QDBusConnection::connectToBus(system.address(), name);
    LateReplyingUPower object;
    // The object is registered before the service name is taken, so a read prompted by the name's
    // appearance finds something to answer it.
    ASSERT_TRUE(upower.registerVirtualObject(kUPowerPath, &object));
    ASSERT_TRUE(upower.registerService(kUPower));

    UPowerLidSensor sensor(system.connection());
    std::vector<std::optional<bool>> seen;
    auto subscription = sensor.subscribe([&] { seen.push_back(sensor.isClosed()); });
    ASSERT_TRUE(
        runUntil([&] { return object.heldRead.type() == QDBusMessage::MethodCallMessage; }));

    auto overtaking =
        QDBusMessage::createSignal(kUPowerPath, kProperties, QStringLiteral("PropertiesChanged"));
    overtaking << kUPower << QVariantMap{{QStringLiteral("LidIsClosed"), true}} << QStringList();
    // The signal and the reply leave on the same connection and so arrive in that order: closed
    // first, then the older reading that says open. The close has to win.
    ASSERT_TRUE(upower.send(overtaking));
    const QVariantMap before{{QStringLiteral("LidIsPresent"), true},
                             {QStringLiteral("LidIsClosed"), false}};
    ASSERT_TRUE(upower.send(object.heldRead.createReply(QVariant::fromValue(before))));

    EXPECT_TRUE(runUntil([&] { return sensor.isClosed() == true; }))
        << "the older answer overwrote the lid's close";
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), true);

    subscription.reset();
    upower.unregisterService(kUPower);
    QDBusConnection::disconnectFromBus(name);
}

// ---- notifications --------------------------------------------------------------------------

TEST_F(BusTest, NotificationReachesTheServerWithTitleBodyAndTheAppsIcon) {
    const QString server = QStringLiteral("org.freedesktop.Notifications");
    const QString path = QStringLiteral("/org/freedesktop/Notifications");
    ASSERT_TRUE(session.startMock(server, {"--template", "notification_daemon"}));
    DesktopNotifications notifications(session.connection());
    notifications.add({"id-1", "wakecup turned off",
                       "Your computer was getting hot. Keep Awake was disabled for safety. You "
                       "can re-enable it when ready."});
    std::vector<QVariantList> calls;
    // Fetches the record on each pass, so that the list checked afterwards is the one that ended
    // the wait.
    ASSERT_TRUE(runUntil([&] {
        calls = session.methodCalls(server, path, "Notify");
        return !calls.empty();
    }));
    ASSERT_EQ(calls.size(), 1u);
    // Notify takes eight arguments: application name, id to replace, icon, title, body, actions,
    // hints and timeout. The indexes below follow that order.
    ASSERT_EQ(calls[0].size(), 8);
    EXPECT_EQ(calls[0][0].toString(), "wakecup");
    // An id of 0 replaces no earlier notification and asks for a new one.
    EXPECT_EQ(calls[0][1].toUInt(), 0u);
    // The app's icon, and its desktop entry so the server can name it (no generic bulb).
    EXPECT_EQ(calls[0][2].toString(), "io.github.wakecup");
    EXPECT_EQ(calls[0][3].toString(), "wakecup turned off");
    // The hints come back as an undecoded D-Bus map, so qdbus_cast is needed to turn them into a
    // QVariantMap.
    const auto hints = qdbus_cast<QVariantMap>(calls[0][6]);
    EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(), "io.github.wakecup");
    EXPECT_EQ(
        calls[0][4].toString(),
        "Your computer was getting hot. Keep Awake was disabled for safety. You can re-enable "
        "it when ready.");
    // A timeout of -1 leaves it to the server to decide how long the notification stays up.
    EXPECT_EQ(calls[0][7].toInt(), -1);
}

// There is nothing to observe when nobody receives a notification, so the test is that these calls
// return normally, both with no server on the bus and with no connection at all.
TEST_F(BusTest, NoNotificationServerIsNotAnError) {
    DesktopNotifications notifications(session.connection());
    notifications.requestPermission();
    notifications.add({"id", "title", "body"});
    DesktopNotifications offline(QDBusConnection(QStringLiteral("no-such-connection")));
    offline.add({"id", "title", "body"});
    // The connection is still fine afterwards.
    EXPECT_TRUE(
        session.connection().interface()->isServiceRegistered("org.freedesktop.DBus").value());
}

}  // namespace
}  // namespace wakecup::linux_backend
