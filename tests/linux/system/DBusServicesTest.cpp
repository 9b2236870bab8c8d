// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <tuple>

#include "platform/linux/QtMainQueue.h"
#include "platform/linux/system/DBusPowerManagement.h"
#include "platform/linux/system/DesktopNotifications.h"
#include "platform/linux/system/UPowerRegistry.h"
#include "support/LogCapture.h"
#include "support/PrivateBus.h"
#include "wakecup/lid/ClamshellMonitor.h"

namespace wakecup::linux_backend {
namespace {

using wakecup::testing::PrivateBus;
using wakecup::testing::runUntil;

// Handed over unchanged as the reason of the lock; the tests look for this exact text in the
// services' records.
const QString kReason = QStringLiteral("wakecup is keeping this Mac awake");
const QString kGnome = QStringLiteral("org.gnome.SessionManager");
const QString kGnomePath = QStringLiteral("/org/gnome/SessionManager");
// The power manager is started under two different bus names, but its object path and interface
// are the same under both.
const QString kPmPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString kPmInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kUPower = QStringLiteral("org.freedesktop.UPower");
const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Gives each test a session bus and a system bus of its own, so mocks, call logs and bus names
// cannot leak from one test to the next or touch the real desktop.
class BusTest : public ::testing::Test {
  protected:
    // Runs once for each fixture class built on this one, so the check for an existing instance is
    // what prevents a second application object. The statics live until the process ends, as
    // QCoreApplication keeps referring to argc and argv.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "system_dbus_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            static QCoreApplication app(argc, argv);
        }
    }
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a bus
    // that did not start.
    void SetUp() override {
        ASSERT_TRUE(session.isRunning());
        ASSERT_TRUE(system.isRunning());
    }

    // As base class members, the buses outlive the members of derived fixtures and the locals of
    // each test, so objects under test can still send their last calls while being destroyed.
    PrivateBus session;
    PrivateBus system;
};

// ---- idle-sleep locks ------------------------------------------------------------------------

class PowerManagementTest : public BusTest {
  protected:
    std::unique_ptr<DBusPowerManagement> makePower(DisplaySession kind = DisplaySession::other) {
        return std::make_unique<DBusPowerManagement>(session.connection(), system.connection(),
                                                     kind);
    }
    // inhibit is the Python body of the mocked method: assigning ret sets the reply, raising gives
    // a D-Bus error and sleeping delays the answer. The name is on the bus before the methods are
    // added, so an object that is already watching may see the service when it cannot answer yet.
    void startGnome(const QString& inhibit = QStringLiteral("ret = 42")) {
        ASSERT_TRUE(session.startGenericMock(kGnome, kGnomePath, kGnome));
        ASSERT_TRUE(session.addMethod(kGnome, kGnomePath, kGnome, "Inhibit", "susu", "u", inhibit));
        ASSERT_TRUE(session.addMethod(kGnome, kGnomePath, kGnome, "Uninhibit", "u", "", ""));
    }
    // Answers with cookie 7 where the GNOME mock answers 42, so a test can tell from the number
    // whose lock it is looking at.
    void startPowerManagement(const QString& name = "org.freedesktop.PowerManagement") {
        ASSERT_TRUE(session.startGenericMock(name, kPmPath, kPmInterface));
        ASSERT_TRUE(
            session.addMethod(name, kPmPath, kPmInterface, "Inhibit", "ss", "u", "ret = 7"));
        ASSERT_TRUE(session.addMethod(name, kPmPath, kPmInterface, "UnInhibit", "u", "", ""));
    }
    // The logind template keeps its own list of inhibitors, which inhibitors() reads back.
    void startLogind() { ASSERT_TRUE(system.startMock(kLogind, {"--template", "logind"}, true)); }
    // A new assertion, once every service asked has answered.
    platform::AssertionID take(DBusPowerManagement& power, const QString& reason) {
        platform::AssertionID id = 0;
        // Success comes back before any service has answered, so the wait below is needed before a
        // test can look at cookies.
        EXPECT_EQ(power.createAssertion(platform::kAssertionTypePreventUserIdleSystemSleep,
                                        platform::kAssertionLevelOn, reason.toStdString(), id),
                  platform::kPowerSuccess);
        EXPECT_TRUE(runUntil([&] {
            // No locks at all also counts as settled: an assertion that was lost has been
            // forgotten, and waiting for it would only run into the time limit.
            const auto* locks = power.locksOf(id);
            return locks == nullptr || !locks->pending();
        }));
        return id;
    }
    // logind's inhibitors as "what/who/why/mode".
    std::vector<QString> inhibitors() {
        const auto reply =
            system.call(kLogind, kLogindPath, "org.freedesktop.login1.Manager", "ListInhibitors");
        std::vector<QString> result;
        // A logind that is not there gives the same empty list as one without inhibitors. Tests
        // that expect an empty list therefore start logind first, so that empty means it was not
        // asked or has let go.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return result;
        }
        // The array of structures arrives still marshalled and has to be read in the exact order
        // of its fields.
        const auto argument = reply.arguments().front().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            argument.beginStructure();
            // uid and pid are read only to get past them; they differ from run to run, so the text
            // built below leaves them out.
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
    // logind is running and could be asked, which is what makes the empty inhibitor list below
    // mean that GNOME's lock was enough.
    startLogind();
    auto power = makePower();
    const auto id = take(*power, kReason);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(power->locksOf(id)->gnomeCookie, 42u);
    const auto calls = session.methodCalls(kGnome, kGnomePath, "Inhibit");
    ASSERT_EQ(calls.size(), 1u);
    // The whole argument list is compared, so a change to any one value sent to GNOME fails here.
    EXPECT_EQ(calls[0], (QVariantList{QStringLiteral("wakecup"), 0u, kReason, 4u}));
    EXPECT_TRUE(inhibitors().empty());

    EXPECT_EQ(power->releaseAssertion(id), platform::kPowerSuccess);
    // The assertion is forgotten on the first release, before the service has confirmed anything,
    // so a second release finds nothing.
    EXPECT_EQ(power->releaseAssertion(id), platform::kPowerError);  // nothing held any more
    // Uninhibit goes out without being waited for; reading the mock's log straight away could find
    // it still empty.
    ASSERT_TRUE(
        runUntil([&] { return !session.methodCalls(kGnome, kGnomePath, "Uninhibit").empty(); }));
    EXPECT_EQ(session.methodCalls(kGnome, kGnomePath, "Uninhibit"),
              (std::vector<QVariantList>{{42u}}));
}

TEST_F(PowerManagementTest, KdeAndXfceTakeThePowerManagementLock) {
    for (const QString name :
         {"org.freedesktop.PowerManagement", "org.freedesktop.PowerManagement.Inhibit"}) {
        // A new bus for each name, so that the second round sees neither the first name nor its
        // logged calls.
        PrivateBus desktop;
        ASSERT_TRUE(desktop.startGenericMock(name, kPmPath, kPmInterface));
        ASSERT_TRUE(
            desktop.addMethod(name, kPmPath, kPmInterface, "Inhibit", "ss", "u", "ret = 7"));
        ASSERT_TRUE(desktop.addMethod(name, kPmPath, kPmInterface, "UnInhibit", "u", "", ""));
        startLogind();
        DBusPowerManagement power(desktop.connection(), system.connection(), DisplaySession::other);
        const auto id = take(power, kReason);
        ASSERT_NE(power.locksOf(id), nullptr) << name.toStdString();
        EXPECT_EQ(power.locksOf(id)->powerManagementCookie, 7u) << name.toStdString();
        EXPECT_EQ(desktop.methodCalls(name, kPmPath, "Inhibit"),
                  (std::vector<QVariantList>{{QStringLiteral("wakecup"), kReason}}));
        EXPECT_TRUE(inhibitors().empty());
        power.releaseAssertion(id);
        // Compares the whole log, so this holds only while exactly one UnInhibit with cookie 7 has
        // been sent.
        EXPECT_TRUE(runUntil([&] {
            return desktop.methodCalls(name, kPmPath, "UnInhibit") ==
                   std::vector<QVariantList>{{7u}};
        }));
        // The system bus is shared by both rounds, so the name must be free again before the next
        // startLogind().
        ASSERT_TRUE(system.killMock(kLogind));
    }
}

TEST_F(PowerManagementTest, BothDesktopLocksWhenBothAreThere) {
    startGnome();
    startPowerManagement();
    startLogind();
    auto power = makePower();
    // take() waits until neither service has a call outstanding, so both cookies can be read right
    // after it.
    const auto id = take(*power, "r");
    const auto* locks = power->locksOf(id);
    ASSERT_NE(locks, nullptr);
    EXPECT_EQ(locks->gnomeCookie, 42u);
    EXPECT_EQ(locks->powerManagementCookie, 7u);
    // logind is only for when no desktop service gives a lock; with two cookies in hand its
    // descriptor stays unset.
    EXPECT_FALSE(locks->logindLock.valid());
    EXPECT_TRUE(inhibitors().empty());
    power->releaseAssertion(id);
    // Each service must get its own release, since a cookie means nothing to the service that did
    // not issue it.
    EXPECT_TRUE(runUntil([&] {
        return session.methodCalls(kGnome, kGnomePath, "Uninhibit").size() == 1u &&
               session.methodCalls("org.freedesktop.PowerManagement", kPmPath, "UnInhibit")
                       .size() == 1u;
    }));
}

TEST_F(PowerManagementTest, WithoutADesktopLockLogindHoldsAnIdleBlockLockUntilRelease) {
    startLogind();
    auto power = makePower();
    const auto id = take(*power, kReason);
    // No session service was started, so the lock has to come from logind on the system bus.
    EXPECT_EQ(inhibitors(), std::vector<QString>{"idle/wakecup/" + kReason + "/block"});
    const auto* locks = power->locksOf(id);
    ASSERT_NE(locks, nullptr);
    ASSERT_TRUE(locks->logindLock.valid());
    // logind's lock is an open file descriptor and lasts until every copy of it is closed. Without
    // close-on-exec, a program started meanwhile would inherit a copy and keep the machine awake
    // after the release.
    EXPECT_TRUE(fcntl(locks->logindLock.get(), F_GETFD) & FD_CLOEXEC);

    power->releaseAssertion(id);
    // Releasing only closes the descriptor; logind notices in its own time, so the list is polled.
    EXPECT_TRUE(runUntil([&] { return inhibitors().empty(); }));
}

TEST_F(PowerManagementTest, ARefusedDesktopLockFallsBackToLogindAndIsLogged) {
    startGnome(
        QStringLiteral("raise dbus.exceptions.DBusException('not now', "
                       "name='org.gnome.SessionManager.GeneralError')"));
    startLogind();
    auto power = makePower();
    // Must exist before the assertion is taken, because the refusal is logged while take() is
    // waiting.
    wakecup::testing::LogCapture capture(QStringLiteral("wakecup.linux.dbus.debug=true"));
    const auto id = take(*power, "r");
    // The refusal must not cost the assertion: logind holds one lock in place of GNOME's.
    EXPECT_EQ(inhibitors().size(), 1u);
    ASSERT_NE(power->locksOf(id), nullptr);
    EXPECT_FALSE(power->locksOf(id)->gnomeCookie.has_value());
    bool found = false;
    // The method and the error must stand in one message, so that the log tells which call was
    // refused and why.
    for (const auto& message : capture.messages(QStringLiteral("wakecup.linux.dbus"))) {
        found = found || (message.text.contains(QStringLiteral("Inhibit")) &&
                          message.text.contains(
                              QStringLiteral("org.gnome.SessionManager.GeneralError: not now")));
    }
    EXPECT_TRUE(found);
}

TEST_F(PowerManagementTest, WithNobodyToAskTheAssertionIsLostOrRefused) {
    auto power = makePower();  // buses up, but nobody to ask
    std::vector<platform::AssertionID> lost;
    // Set before the assertion is created, so that a loss reported early is not missed.
    power->setOnAssertionLost([&](platform::AssertionID id) { lost.push_back(id); });
    platform::AssertionID id = 0;
    // The bus itself is up, so the request is accepted. That nobody owns the services' names is
    // learnt only later, which is why the failure comes through the callback and not as the return
    // value.
    ASSERT_EQ(
        power->createAssertion(platform::kAssertionTypePreventUserIdleSystemSleep, 255, "r", id),
        platform::kPowerSuccess);
    ASSERT_TRUE(runUntil([&] { return !lost.empty(); }));
    EXPECT_EQ(lost, std::vector<platform::AssertionID>{id});
    // A lost assertion is already forgotten when it is reported, so its id is no longer valid.
    EXPECT_EQ(power->locksOf(id), nullptr);

    // A connection name that was never set up gives a disconnected QDBusConnection. There is
    // nothing to wait for, so creation fails at once and leaves the id at 0.
    DBusPowerManagement offline(QDBusConnection(QStringLiteral("no-such-connection")),
                                QDBusConnection(QStringLiteral("no-such-connection")),
                                DisplaySession::other);
    id = 0;
    EXPECT_EQ(
        offline.createAssertion(platform::kAssertionTypePreventUserIdleSystemSleep, 255, "r", id),
        platform::kPowerError);
    EXPECT_EQ(id, 0u);
    // Refused for its type although this bus is connected: only idle sleep prevention is on offer
    // here.
    EXPECT_EQ(power->createAssertion("PreventSystemSleep", 255, "r", id), platform::kPowerError);
}

TEST_F(PowerManagementTest, EachAssertionHasItsOwnLocksAndDestructionGivesThemBack) {
    startLogind();
    // Both assertions carry different reasons, so logind's list shows which of the two locks is
    // still held.
    auto power = makePower();
    const auto first = take(*power, "a");
    const auto second = take(*power, "b");
    EXPECT_NE(first, second);
    EXPECT_EQ(inhibitors().size(), 2u);
    power->releaseAssertion(first);
    EXPECT_TRUE(runUntil([&] { return inhibitors().size() == 1u; }));
    // Checking the reason, not just the count, proves that releasing the first closed its own
    // descriptor and not the second one's.
    EXPECT_EQ(inhibitors(), std::vector<QString>{"idle/wakecup/b/block"});
    // The second assertion was never released by hand; destroying the object has to close its
    // descriptor.
    power.reset();
    EXPECT_TRUE(runUntil([&] { return inhibitors().empty(); }));
}

// ---- a service that does not answer ----------------------------------------------------------

// The session manager takes its time over Inhibit. Nothing waits for it: the assertion is given
// out at once, the event loop keeps running, and the lock follows once it answers or once
// another owner of the name does.
TEST_F(PowerManagementTest, AStuckServiceHoldsNothingUpAndTheLockFollows) {
    // The three ways the slow call can end: the service answers late, another process takes over
    // its name, or the caller releases the assertion before any cookie has come.
    enum class Then { answers, isReplaced, isReleasedFirst };
    startLogind();  // stands in while the session manager is away
    for (const auto then : {Then::answers, Then::isReplaced, Then::isReleasedFirst}) {
        SCOPED_TRACE(static_cast<int>(then));
        PrivateBus desktop;
        ASSERT_TRUE(desktop.startGenericMock(kGnome, kGnomePath, kGnome));
        // Sleeping 600 seconds outlasts the test, so in that round only the change of owner can
        // bring a lock. Two seconds is well beyond the 200 and 500 milliseconds checked below, so
        // the call is surely still out then.
        ASSERT_TRUE(desktop.addMethod(kGnome, kGnomePath, kGnome, "Inhibit", "susu", "u",
                                      then == Then::isReplaced
                                          ? "import time; time.sleep(600)"
                                          : "import time; time.sleep(2); ret = 42"));
        ASSERT_TRUE(desktop.addMethod(kGnome, kGnomePath, kGnome, "Uninhibit", "u", "", ""));
        DBusPowerManagement power(desktop.connection(), system.connection(), DisplaySession::other);
        std::vector<platform::AssertionID> lost;
        power.setOnAssertionLost([&](platform::AssertionID id) { lost.push_back(id); });

        const auto before = std::chrono::steady_clock::now();
        platform::AssertionID id = 0;
        ASSERT_EQ(
            power.createAssertion(platform::kAssertionTypePreventUserIdleSystemSleep, 255, "r", id),
            platform::kPowerSuccess);
        // A generous bound on "did not wait for the answer", which takes seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
        ASSERT_NE(power.locksOf(id), nullptr);
        // A call number other than 0 marks the request as still unanswered; there is no cookie to
        // look at yet.
        EXPECT_NE(power.locksOf(id)->gnomeCall, 0u);

        // Timers keep firing while the call is out.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        // The condition is never true, so this just turns the event loop for the full 500
        // milliseconds. A 20 millisecond timer could fire 25 times in that span; asking for 10
        // leaves room for a busy machine.
        runUntil([] { return false; }, std::chrono::milliseconds(500));
        EXPECT_GE(ticks, 10);
        ticker.stop();

        switch (then) {
            case Then::answers:
                ASSERT_TRUE(runUntil([&] { return power.locksOf(id)->gnomeCookie == 42u; }));
                break;
            case Then::isReplaced:
                // Killing the mock frees the name and abandons its sleeping call. The new owner
                // answers 43, so the cookie shows that a second request was made and not that the
                // first one came through.
                ASSERT_TRUE(desktop.killMock(kGnome));
                ASSERT_TRUE(desktop.startGenericMock(kGnome, kGnomePath, kGnome));
                ASSERT_TRUE(desktop.addMethod(kGnome, kGnomePath, kGnome, "Inhibit", "susu", "u",
                                              "ret = 43"));
                ASSERT_TRUE(runUntil([&] { return power.locksOf(id)->gnomeCookie == 43u; }));
                break;
            case Then::isReleasedFirst:
                // The late cookie is given straight back to the service that gave it.
                EXPECT_EQ(power.releaseAssertion(id), platform::kPowerSuccess);
                // No cookie is known at the time of the release, so Uninhibit can follow only when
                // the answer arrives, about two seconds after the request. Dropping that answer
                // would leave the service holding a lock nobody knows of.
                ASSERT_TRUE(runUntil([&] {
                    return desktop.methodCalls(kGnome, kGnomePath, "Uninhibit") ==
                           std::vector<QVariantList>{{42u}};
                }));
                break;
        }
        // Not lost in any of the three rounds: logind is there to stand in for the first two, and
        // a release asked for by the caller is not a loss.
        EXPECT_TRUE(lost.empty());
    }
}

// ---- locks that follow their service ----------------------------------------------------------

class LockFollowsServiceTest : public PowerManagementTest {
  protected:
    const QString pm = QStringLiteral("org.freedesktop.PowerManagement");

    // Hides the base version to save repeating the reason, so the base has to be named in full; a
    // plain take(power, kReason) would no longer be found.
    platform::AssertionID take(DBusPowerManagement& power) {
        return PowerManagementTest::take(power, kReason);
    }
    // A power manager coming back with its own cookies. Its name is on the bus a moment before
    // its methods are, as with services that own their name before they are ready.
    void restartPowerManagement(const QString& cookie) {
        // The new mock is a new process with an empty call log, so what methodCalls() returns
        // afterwards was sent after the restart.
        ASSERT_TRUE(session.startGenericMock(pm, kPmPath, kPmInterface));
        ASSERT_TRUE(session.addMethod(pm, kPmPath, kPmInterface, "Inhibit", "ss", "u", cookie));
        ASSERT_TRUE(session.addMethod(pm, kPmPath, kPmInterface, "UnInhibit", "u", "", ""));
    }
    // Filled by the callback that a test installs, in the order the losses are reported.
    std::vector<platform::AssertionID> lost;
};

TEST_F(LockFollowsServiceTest, ARestartedPowerManagerIsAskedAgainWhileLogindStandsIn) {
    startPowerManagement(pm);
    startLogind();
    auto power = makePower();
    power->setOnAssertionLost([&](platform::AssertionID id) { lost.push_back(id); });
    const auto id = take(*power);
    // logind has no lock at this point; it comes in only once the power manager is gone.
    ASSERT_EQ(power->locksOf(id)->powerManagementCookie, 7u);

    ASSERT_TRUE(session.killMock(pm));
    // Losing the owner of the name makes the cookie worthless, so a logind lock must appear
    // without the caller doing anything.
    ASSERT_TRUE(runUntil([&] { return !inhibitors().empty(); }));
    EXPECT_EQ(inhibitors(), std::vector<QString>{"idle/wakecup/" + kReason + "/block"});
    EXPECT_FALSE(power->locksOf(id)->powerManagementCookie.has_value());

    restartPowerManagement(QStringLiteral("ret = 8"));
    // The new owner has to be asked again because it knows nothing of the old lock; 8 in place of
    // 7 proves that this cookie is its own.
    ASSERT_TRUE(runUntil([&] { return power->locksOf(id)->powerManagementCookie == 8u; }));
    EXPECT_EQ(session.methodCalls(pm, kPmPath, "Inhibit"),
              (std::vector<QVariantList>{{QStringLiteral("wakecup"), kReason}}));
    EXPECT_TRUE(runUntil([&] { return inhibitors().empty(); }));  // the stand-in is given back
    EXPECT_TRUE(lost.empty());

    // The old cookie is never sent to the new owner, which may have given it to someone else.
    power->releaseAssertion(id);
    // The log must hold exactly one call, with 8. A release of 7 sent to the new owner would make
    // the lists differ.
    EXPECT_TRUE(runUntil([&] {
        return session.methodCalls(pm, kPmPath, "UnInhibit") == std::vector<QVariantList>{{8u}};
    }));
}

TEST_F(LockFollowsServiceTest, APowerManagerStillStartingIsAskedAgainShortly) {
    ASSERT_TRUE(session.startGenericMock(pm, kPmPath, kPmInterface));  // not answering yet
    startLogind();
    auto power = makePower();
    const auto id = take(*power);
    // The name has an owner but no Inhibit method yet, so the first request fails and logind
    // covers the gap.
    ASSERT_EQ(inhibitors().size(), 1u);

    ASSERT_TRUE(session.addMethod(pm, kPmPath, kPmInterface, "Inhibit", "ss", "u", "ret = 9"));
    // The owner of the name does not change here, so no signal announces that the method now
    // exists; only asking again after a while can bring cookie 9.
    ASSERT_TRUE(runUntil([&] { return power->locksOf(id)->powerManagementCookie == 9u; }));
    EXPECT_TRUE(runUntil([&] { return inhibitors().empty(); }));
    // The mock has logged a single Inhibit, so the repeated asking stops once it has succeeded.
    EXPECT_EQ(session.methodCalls(pm, kPmPath, "Inhibit").size(), 1u);
}

TEST_F(LockFollowsServiceTest, WithNothingLeftToAskTheAssertionIsReportedLostOnce) {
    startPowerManagement(pm);  // and no logind
    auto power = makePower();
    power->setOnAssertionLost([&](platform::AssertionID id) { lost.push_back(id); });
    const auto id = take(*power);
    // A second assertion on the same service shows that one vanished owner costs each of them its
    // lock, and that each is reported separately.
    const auto other = take(*power);

    ASSERT_TRUE(session.killMock(pm));
    ASSERT_TRUE(runUntil([&] { return lost.size() == 2u; }));
    // Losses are reported in the order the assertions were taken.
    EXPECT_EQ(lost, (std::vector<platform::AssertionID>{id, other}));
    EXPECT_EQ(power->locksOf(id), nullptr);
    EXPECT_EQ(power->releaseAssertion(id), platform::kPowerError);

    // A forgotten assertion is not taken again when the service returns.
    restartPowerManagement(QStringLiteral("ret = 8"));
    // Gives a mistaken request half a second to turn up; checking straight away would pass even if
    // one were on its way.
    runUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(session.methodCalls(pm, kPmPath, "Inhibit").empty());
    // The service's return must not bring a second report for either assertion.
    EXPECT_EQ(lost.size(), 2u);
}

TEST_F(LockFollowsServiceTest, ADesktopThatStartsLaterIsAskedTooAndLogindsLockGoes) {
    startLogind();
    auto power = makePower();
    const auto id = take(*power);
    // No desktop service owns its name yet, so logind is the only one holding a lock.
    ASSERT_EQ(inhibitors().size(), 1u);

    startGnome();
    // The assertion already exists, so GNOME's appearance on the bus has to set off the request.
    ASSERT_TRUE(runUntil([&] { return power->locksOf(id)->gnomeCookie == 42u; }));
    EXPECT_EQ(session.methodCalls(kGnome, kGnomePath, "Inhibit"),
              (std::vector<QVariantList>{{QStringLiteral("wakecup"), 0u, kReason, 4u}}));
    // The logind lock goes only after GNOME's cookie is in hand, so the assertion is covered
    // throughout the change.
    EXPECT_TRUE(runUntil([&] { return inhibitors().empty(); }));
}

TEST_F(LockFollowsServiceTest, ARestartedLogindGetsAFreshLockWithTheSameReason) {
    startLogind();
    auto power = makePower();
    const auto id = take(*power);
    // The unique name the bus gives to a connection. It starts with a colon and is not handed out
    // again while the bus runs, so comparing it tells a restarted logind from the old one although
    // both own the same well-known name.
    const QString firstOwner = power->locksOf(id)->logindOwner;
    EXPECT_TRUE(firstOwner.startsWith(':'));

    ASSERT_TRUE(system.killMock(kLogind));
    startLogind();
    // Both parts are needed: a new owner shows that the restart was noticed, and an entry in the
    // fresh mock's list shows that the new logind was really asked.
    ASSERT_TRUE(runUntil(
        [&] { return power->locksOf(id)->logindOwner != firstOwner && !inhibitors().empty(); }));
    EXPECT_EQ(inhibitors(), std::vector<QString>{"idle/wakecup/" + kReason + "/block"});
    power->releaseAssertion(id);
    // The release has to close the descriptor that came from the second logind, not just forget
    // the first.
    EXPECT_TRUE(runUntil([&] { return inhibitors().empty(); }));
}

// ---- waking the displays ----------------------------------------------------------------------

TEST_F(PowerManagementTest, WaylandOnGnomeTurnsMutterPowerSavingOff) {
    const QString mutter = QStringLiteral("org.gnome.Mutter.DisplayConfig");
    const QString path = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
    ASSERT_TRUE(session.startGenericMock(mutter, path, mutter));
    // The property starts at 3, so that finding 0 further down can only be the result of a write.
    ASSERT_EQ(
        session
            .call(mutter, path, "org.freedesktop.DBus.Mock", "AddProperty",
                  {mutter, QStringLiteral("PowerSaveMode"), QVariant::fromValue(QDBusVariant(3))})
            .type(),
        QDBusMessage::ReplyMessage);
    auto power = makePower(DisplaySession::wayland);
    // Starts at a value that is not a valid outcome, so the 0 checked afterwards must have been
    // written by the call. There is no assertion to release later.
    platform::AssertionID id = 99;
    EXPECT_EQ(
        power->declareUserActivity("wakecup lid opened", platform::UserActivityType::local, id),
        platform::kPowerSuccess);
    EXPECT_EQ(id, 0u);
    // The write is not waited for, so the property is read back until it has changed.
    EXPECT_TRUE(runUntil([&] {
        const auto reply = session.call(mutter, path, kProperties, "Get",
                                        {mutter, QStringLiteral("PowerSaveMode")});
        // The type is checked first because an error reply carries no variant to unpack.
        return reply.type() == QDBusMessage::ReplyMessage &&
               reply.arguments().front().value<QDBusVariant>().variant().toInt() == 0;
    }));
}

TEST_F(PowerManagementTest, ElsewhereTheScreenSaverIsToldOfActivity) {
    const QString saver = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
    // No X display and no Mutter: every kind of session ends at the screen saver.
    const char* display = std::getenv("DISPLAY");
    // Copied into a string, because the pointer from getenv() may no longer be usable once the
    // variable is removed.
    const std::string savedDisplay = display ? display : "";
    ::unsetenv("DISPLAY");
    platform::AssertionID id = 0;
    // With neither an X display nor a session bus nothing can be told of the activity, so the call
    // has to report failure.
    DBusPowerManagement offline(QDBusConnection(QStringLiteral("no-such-connection")),
                                QDBusConnection(QStringLiteral("no-such-connection")),
                                DisplaySession::x11);
    EXPECT_EQ(
        offline.declareUserActivity("wakecup lid opened", platform::UserActivityType::local, id),
        platform::kPowerError);

    ASSERT_TRUE(session.startGenericMock(saver, path, saver));
    ASSERT_TRUE(session.addMethod(saver, path, saver, "SimulateUserActivity", "", "", ""));
    // The objects are kept until the end, so that none is destroyed while its message may still be
    // on the way.
    std::vector<std::unique_ptr<DBusPowerManagement>> powers;
    for (auto kind : {DisplaySession::x11, DisplaySession::wayland, DisplaySession::other}) {
        powers.push_back(makePower(kind));
        EXPECT_EQ(powers.back()->declareUserActivity("wakecup lid opened",
                                                     platform::UserActivityType::local, id),
                  platform::kPowerSuccess);
    }
    // Three kinds of session and one call from each: x11 and wayland have nothing of their own to
    // use here and end up in the same place as other.
    EXPECT_TRUE(runUntil(
        [&] { return session.methodCalls(saver, path, "SimulateUserActivity").size() == 3u; }));
    // Put back for later tests in this process. An empty copy means that the variable was unset or
    // empty, and it is then left unset.
    if (!savedDisplay.empty()) {
        ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    }
}

// ---- the lid --------------------------------------------------------------------------------

class LidTest : public BusTest {
  protected:
    // parameters is a JSON object with the starting values of the mock's properties, so a test can
    // begin with the lid already closed.
    void startUPower(const QString& parameters = "{}") {
        ASSERT_TRUE(system.startMock(kUPower, {"--template", "upower", "-p", parameters}, true));
    }
    // Goes through the standard Properties interface, whose Set takes a variant, hence the
    // QDBusVariant around the value. The mock then announces the change as a signal.
    void setUPower(const QString& property, bool value) {
        ASSERT_EQ(system
                      .call(kUPower, kUPowerPath, kProperties, "Set",
                            {kUPower, property, QVariant::fromValue(QDBusVariant(value))})
                      .type(),
                  QDBusMessage::ReplyMessage);
    }
    // Makes the mock send logind's own signal: true just before the machine sleeps, false once it
    // has resumed. The mock takes the signal's arguments as a list of variants matching the
    // signature "b".
    void prepareForSleep(bool starting) {
        ASSERT_EQ(system
                      .call(kLogind, kLogindPath, "org.freedesktop.DBus.Mock", "EmitSignal",
                            {QStringLiteral("org.freedesktop.login1.Manager"),
                             QStringLiteral("PrepareForSleep"), QStringLiteral("b"),
                             QVariantList{QVariant::fromValue(QDBusVariant(starting))}})
                      .type(),
                  QDBusMessage::ReplyMessage);
    }
    // Reads the lid the way a caller does, from a service handle through its property, and gives
    // the handle back so that it does not count in liveObjectCount(). No value means that the lid
    // state is unknown, which callers treat as open.
    std::optional<platform::RegistryValue> lid(UPowerRegistry& registry) {
        const auto service = registry.copyMatchingService(platform::kRootDomainClass);
        auto value = registry.createProperty(service, platform::kClamshellStateKey);
        registry.releaseObject(service);
        return value;
    }
    // Callbacks put on this queue are run by Qt's event loop, so in these tests they arrive only
    // while runUntil() is turning it.
    std::shared_ptr<QtMainQueue> queue = std::make_shared<QtMainQueue>();
};

TEST_F(LidTest, LidPropertyIsUPowersLidIsClosedWhileALidIsPresent) {
    UPowerRegistry registry(system.connection());
    EXPECT_EQ(lid(registry), std::nullopt);  // no UPower: the lid reads as open
    startUPower(R"({"LidIsPresent": true, "LidIsClosed": true})");
    // The registry was built before UPower started, so it has to notice the name appearing and
    // fetch the values, which takes a few turns of the event loop.
    EXPECT_TRUE(runUntil([&] { return lid(registry) == platform::RegistryValue(true); }));
    setUPower("LidIsClosed", false);
    EXPECT_TRUE(runUntil([&] { return lid(registry) == platform::RegistryValue(false); }));
    // The lid is set to closed first and absent after that, so the missing value shows that
    // presence is decisive even while LidIsClosed is true.
    setUPower("LidIsClosed", true);
    setUPower("LidIsPresent", false);
    EXPECT_TRUE(runUntil([&] { return lid(registry) == std::nullopt; }));

    const auto service = registry.copyMatchingService(platform::kRootDomainClass);
    EXPECT_EQ(registry.createProperty(service, "OtherKey"), std::nullopt);
    registry.releaseObject(service);
    // The same handle worked for a lookup two lines up; once released it must give nothing.
    EXPECT_EQ(registry.createProperty(service, platform::kClamshellStateKey), std::nullopt);
    EXPECT_EQ(registry.copyMatchingService("IOSomethingElse"), 0u);
    // Handles released and lookups refused leave nothing behind; the failed match for an unknown
    // class returned 0 and made no object.
    EXPECT_EQ(registry.liveObjectCount(), 0u);
}

// A stopped UPower answers nothing. Reading the lid does not wait for it: the lid reads as
// open, and once UPower answers, the closed lid is reported and read.
TEST_F(LidTest, AStoppedUPowerHoldsNothingUpAndTheClosedLidFollows) {
    startUPower(R"({"LidIsPresent": true, "LidIsClosed": true})");
    // The bus daemon knows the process behind each name, and that process id is what lets the test
    // freeze UPower from outside.
    const auto owner = system.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetConnectionUnixProcessID", {kUPower});
    ASSERT_EQ(owner.type(), QDBusMessage::ReplyMessage);
    const auto pid = static_cast<pid_t>(owner.arguments().front().toUInt());
    // SIGSTOP freezes the process but leaves its connection open. The bus still lists the name as
    // owned and passes calls on, and no reply comes, unlike with a killed service.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);

    UPowerRegistry registry(system.connection());
    const auto service = registry.copyMatchingService(platform::kRootDomainClass);
    auto port = registry.createNotificationPort();
    port->setDispatchQueue(queue);
    int messages = 0;
    platform::RegistryHandle registration = 0;
    // Registered before the first read, so that the late answer has someone to be reported to.
    ASSERT_EQ(registry.addInterestNotification(
                  *port, service, platform::kGeneralInterest, [&](auto, auto) { ++messages; },
                  registration),
              platform::kRegistrySuccess);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(lid(registry), std::nullopt);
    // A generous bound on "did not wait for UPower", which would take the call's timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
    // The event loop runs while UPower is frozen; an unanswered call must not be mistaken for a
    // change of the lid.
    runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(messages, 0);

    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    // The call sent earlier is still waiting in UPower's socket, so it is answered once the
    // process continues. The lid goes from unknown to closed, which is one change and one message.
    ASSERT_TRUE(runUntil([&] { return messages == 1; }));
    EXPECT_EQ(lid(registry), platform::RegistryValue(true));
    registry.releaseObject(registration);
    registry.releaseObject(service);
}

TEST_F(LidTest, EachLidChangeAndEachResumeSendsOneMessageOnTheMainQueue) {
    startUPower();
    // Resuming is announced by logind and not by UPower, so this test needs both services.
    ASSERT_TRUE(system.startMock(kLogind, {"--template", "logind"}, true));
    UPowerRegistry registry(system.connection());
    const auto service = registry.copyMatchingService(platform::kRootDomainClass);
    auto port = registry.createNotificationPort();
    ASSERT_NE(port, nullptr);
    port->setDispatchQueue(queue);
    std::vector<std::uint32_t> messages;
    platform::RegistryHandle registration = 0;
    ASSERT_EQ(
        registry.addInterestNotification(
            *port, service, platform::kGeneralInterest,
            [&](std::uint32_t type, std::uintptr_t) { messages.push_back(type); }, registration),
        platform::kRegistrySuccess);
    EXPECT_NE(registration, 0u);
    // Signals from one sender arrive in order, so the battery change is seen before the lid's.
    setUPower("OnBattery", true);
    setUPower("LidIsClosed", true);
    // Waiting before the lid opens again keeps the two changes apart, so that each has a message
    // of its own to wait for.
    ASSERT_TRUE(runUntil([&] { return messages.size() >= 1; }));
    setUPower("LidIsClosed", false);
    ASSERT_TRUE(runUntil([&] { return messages.size() >= 2; }));
    // Only the resume counts: true, sent before sleeping, must bring no message.
    prepareForSleep(true);
    prepareForSleep(false);
    ASSERT_TRUE(runUntil([&] { return messages.size() >= 3; }));
    // Exactly three: lid closed, lid opened, resumed. A message for the battery or for going to
    // sleep would make the list longer, and all are of the same type.
    EXPECT_EQ(messages, std::vector<std::uint32_t>(3, platform::kMessageClamshellStateChange));

    registry.releaseObject(registration);
    registry.releaseObject(service);
    // Registrations are handles too, so one that was not released would be counted here along with
    // the service.
    EXPECT_EQ(registry.liveObjectCount(), 0u);
}

TEST_F(LidTest, NoMessageAfterTheRegistrationOrThePortIsGone) {
    startUPower();
    UPowerRegistry registry(system.connection());
    const auto service = registry.copyMatchingService(platform::kRootDomainClass);
    auto released = registry.createNotificationPort();
    auto destroyed = registry.createNotificationPort();
    auto kept = registry.createNotificationPort();
    // The three registrations are alike apart from how they end: one is released, one loses its
    // port and one stays.
    for (auto* port : {released.get(), destroyed.get(), kept.get()}) {
        port->setDispatchQueue(queue);
    }
    int releasedCount = 0, destroyedCount = 0, keptCount = 0;
    platform::RegistryHandle a = 0, b = 0, c = 0;
    ASSERT_EQ(registry.addInterestNotification(
                  *released, service, platform::kGeneralInterest,
                  [&](auto, auto) { ++releasedCount; }, a),
              platform::kRegistrySuccess);
    ASSERT_EQ(registry.addInterestNotification(
                  *destroyed, service, platform::kGeneralInterest,
                  [&](auto, auto) { ++destroyedCount; }, b),
              platform::kRegistrySuccess);
    ASSERT_EQ(registry.addInterestNotification(
                  *kept, service, platform::kGeneralInterest, [&](auto, auto) { ++keptCount; }, c),
              platform::kRegistrySuccess);
    // Only general interest is supported; any other type is refused without a registration.
    EXPECT_EQ(registry.addInterestNotification(
                  *kept, service, "IOBusyInterest", [](auto, auto) {}, c),
              platform::kRegistryError);
    setUPower("LidIsClosed", true);
    // Dropped while the first deliveries may still be on their way.
    registry.releaseObject(a);
    // The port goes while its registration is still in place, so destroying the port alone must be
    // enough to stop deliveries.
    destroyed.reset();
    // The port that was kept serves as the yardstick: once its message is here, the same lid
    // change has gone through the registry, and the other two had their chance to be called.
    ASSERT_TRUE(runUntil([&] { return keptCount == 1; }));
    setUPower("LidIsClosed", false);
    // A second change shows that the two stay silent for later events too, not only for the one
    // they were dropped in.
    ASSERT_TRUE(runUntil([&] { return keptCount == 2; }));
    EXPECT_EQ(releasedCount, 0);
    EXPECT_EQ(destroyedCount, 0);
}

TEST_F(LidTest, ClamshellMonitorReportsEachRealChangeOnce) {
    startUPower(R"({"LidIsClosed": false})");
    auto registry = std::make_shared<UPowerRegistry>(system.connection());
    // The monitor gets the queue of the fixture, so its callback too runs only while runUntil()
    // turns the event loop.
    auto monitor = std::make_shared<ClamshellMonitor>(registry, queue);
    std::vector<bool> changes;
    monitor->setOnLidStateChange([&](bool closed) { changes.push_back(closed); });
    monitor->start();
    // The open lid at the start is the state changes are measured against, so it is not itself
    // reported as one.
    EXPECT_FALSE(monitor->isLidClosed());

    setUPower("LidIsClosed", true);
    ASSERT_TRUE(runUntil([&] { return changes.size() == 1; }));
    setUPower("LidIsClosed", true);  // announced again, but nothing moved
    setUPower("LidIsClosed", false);
    // The repeated "closed" was sent before "open" and from the same sender, so if it had been
    // reported, it would already be in the list and the comparison below would fail.
    ASSERT_TRUE(runUntil([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(monitor->isLidClosed());
    // Stopping has to release the service as well as the registration; the registry is shared and
    // lives on, so handles left behind would stay counted.
    monitor->stop();
    EXPECT_EQ(registry->liveObjectCount(), 0u);
}

// ---- notifications --------------------------------------------------------------------------

TEST_F(BusTest, NotificationReachesTheServerWithTitleBodyAndTheAppsIcon) {
    const QString server = QStringLiteral("org.freedesktop.Notifications");
    const QString path = QStringLiteral("/org/freedesktop/Notifications");
    ASSERT_TRUE(session.startMock(server, {"--template", "notification_daemon"}));
    DesktopNotifications notifications(session.connection());
    notifications.add({"id-1", "wakecup turned off",
                       "Your Mac was getting hot. Keep Awake was disabled for safety. You can "
                       "re-enable it when ready."});
    std::vector<QVariantList> calls;
    // add() returns before the server has the message, so its log is polled, and the last reading
    // is kept for the checks.
    ASSERT_TRUE(runUntil([&] {
        calls = session.methodCalls(server, path, "Notify");
        return !calls.empty();
    }));
    ASSERT_EQ(calls.size(), 1u);
    // A fatal check, since the lines below index up to 7 and would read past the end of a shorter
    // list.
    ASSERT_EQ(calls[0].size(), 8);
    EXPECT_EQ(calls[0][0].toString(), "wakecup");
    // In the Notify call a 0 here asks for a new notification; another number would replace the
    // one already shown under it.
    EXPECT_EQ(calls[0][1].toUInt(), 0u);
    // The app's icon, and its desktop entry so the server can name it (no generic bulb).
    EXPECT_EQ(calls[0][2].toString(), "io.github.wakecup");
    EXPECT_EQ(calls[0][3].toString(), "wakecup turned off");
    // The hints are a map inside the logged arguments and may arrive still marshalled, so a cast
    // is needed before looking up a key.
    const auto hints = qdbus_cast<QVariantMap>(calls[0][6]);
    EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(), "io.github.wakecup");
    EXPECT_EQ(calls[0][4].toString(),
              "Your Mac was getting hot. Keep Awake was disabled for safety. You can re-enable it "
              "when ready.");
    // With -1 the server's own settings decide how long the notification stays up.
    EXPECT_EQ(calls[0][7].toInt(), -1);
}

TEST_F(BusTest, NoNotificationServerIsNotAnError) {
    DesktopNotifications notifications(session.connection());
    // Starts as false, so the check below shows both that the callback ran and that it ran before
    // requestAuthorization() returned, since no event loop is turned in between.
    bool granted = false;
    notifications.requestAuthorization(platform::AuthorizationOption::alert,
                                       [&](bool answer) { granted = answer; });
    EXPECT_TRUE(granted);
    // Nobody owns the notification name on this bus, and the second object has no bus at all. Both
    // calls must simply return, as a notification that cannot be shown is no reason to fail.
    notifications.add({"id", "title", "body"});
    DesktopNotifications offline(QDBusConnection(QStringLiteral("no-such-connection")));
    offline.add({"id", "title", "body"});
    // The connection is still fine afterwards.
    EXPECT_TRUE(
        session.connection().interface()->isServiceRegistered("org.freedesktop.DBus").value());
}

}  // namespace
}  // namespace wakecup::linux_backend
