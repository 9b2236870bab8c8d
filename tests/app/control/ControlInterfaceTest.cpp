// SPDX-License-Identifier: MIT
// The control interface over a private bus, in front of a controller over fakes: what a caller
// is told when the answer depends on a lid command, and how holds end.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <memory>
#include <optional>

#include "app/control/ControlInterface.h"
#include "platform/linux/desktop/SingleInstance.h"
#include "support/ControllerHarness.h"
#include "support/PrivateBus.h"
#include "wakecup/Selectors.h"

namespace wakecup::linux_backend {
namespace {

using wakecup::testing::ControllerHarness;
using wakecup::testing::PrivateBus;
using wakecup::testing::runUntil;
using Mode = SleepState::Mode;

// Drives a ControlInterface through real D-Bus messages while the controller behind it works on
// fakes. Server and clients share the test's thread, so calls are sent asynchronously and runUntil
// turns the event loop until the answer is in; a blocking call would wait for itself. Time moves
// when a test advances the harness queue, and a lid command stays pending until the test completes
// it. Alerts and the installer call back into the test, which is how requests are sent in the
// middle of a change. The application object is created once and shared, and its arguments are
// static because Qt keeps references to them.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "control_interface_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class ControlInterfaceTest : public ::testing::Test {
  protected:
    // A failed ASSERT in here makes googletest skip the test body, so the tests can rely on a
    // connected server and an attached interface.
    void SetUp() override {
        application();
        bus = std::make_unique<PrivateBus>();
        ASSERT_TRUE(bus->isRunning());
        server = QDBusConnection::connectToBus(bus->address(), QStringLiteral("control-server"));
        ASSERT_TRUE(server.isConnected());
        // Clients address the server by this well-known name, so it has to be registered before
        // the first call.
        ASSERT_TRUE(server.registerService(QString::fromLatin1(SingleInstance::kServiceName)));
        // The helper must count as installed before the controller starts. Tests that need the
        // warning or the administrator prompt switch this off later.
        h.lidSleep->installed = true;
        h.started();
        // Left pending, this restore would look like a new lid command to a test that waits for
        // the pending list to fill.
        h.lidSleep->complete(true);  // the restore that start() issues
        // The interface gets the queue's clock, so the time left it reports follows
        // h.queue->advance and not the real time.
        control = ControlInterface::attach(server, h.controller,
                                           [queue = h.queue] { return queue->now(); });
        ASSERT_NE(control, nullptr);
    }
    void TearDown() override {
        // The interface goes first, while the connection it is attached to is still open.
        control.reset();
        // Connection names are shared by the whole process. One left behind would be handed out
        // again by the next connectToBus, still tied to the bus of the finished test.
        // Disconnecting a name that a test did not use has no effect.
        QDBusConnection::disconnectFromBus(QStringLiteral("control-server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("control-second-client"));
    }

    // Sends the call and runs the event loop until `answered` (by default: until it is answered).
    QDBusPendingCall send(QDBusConnection client, const char* method,
                          const QVariantList& arguments = {}) {
        auto message = QDBusMessage::createMethodCall(
            QString::fromLatin1(SingleInstance::kServiceName),
            QString::fromLatin1(ControlInterface::kObjectPath),
            QString::fromLatin1(ControlInterface::kInterface), QString::fromLatin1(method));
        message.setArguments(arguments);
        // After five seconds without an answer the pending call finishes with an error, so a lost
        // reply becomes a failure instead of a hang.
        return client.asyncCall(message, 5000);
    }
    QDBusMessage call(QDBusConnection client, const char* method,
                      const QVariantList& arguments = {}) {
        // The event loop has to turn here because the server answers from this same thread.
        auto pending = send(client, method, arguments);
        EXPECT_TRUE(runUntil([&] { return pending.isFinished(); })) << method;
        return pending.reply();
    }
    QDBusMessage call(const char* method, const QVariantList& arguments = {}) {
        return call(bus->connection(), method, arguments);
    }

    // Members are destroyed in reverse order, so the bus outlives the connection, the controller
    // and the interface that use it.
    std::unique_ptr<PrivateBus> bus;
    // QDBusConnection has no default constructor; this is a placeholder until SetUp connects.
    QDBusConnection server{QString()};
    ControllerHarness h;
    std::unique_ptr<ControlInterface> control;
};

TEST_F(ControlInterfaceTest, AClosedLidRequestIsAnsweredOnceTheLidCommandHasSettled) {
    for (const bool success : {true, false}) {
        ASSERT_EQ(call("SetMode", {QStringLiteral("off")}).type(), QDBusMessage::ReplyMessage);
        // The second pass starts from closed-lid mode, so switching off issues a restore. The list
        // must be empty before the wait below, or that wait would end on the old command.
        while (!h.lidSleep->pending.empty()) {
            h.lidSleep->complete(true);  // lid-close sleep restored
        }
        auto pending = send(bus->connection(), "SetMode", {QStringLiteral("keepAwakeClosedLid")});
        // The prevent command has been issued but not settled. The test decides when it ends and
        // with what result.
        ASSERT_TRUE(runUntil([&] { return !h.lidSleep->pending.empty(); }));
        // While the prevent command runs, no answer yet: success would not be true yet.
        runUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_FALSE(pending.isFinished());

        // One signal decides both answers: true confirms the closed-lid mode, false turns the same
        // request into an error.
        h.lidSleep->complete(success);
        ASSERT_TRUE(runUntil([&] { return pending.isFinished(); }));
        const auto reply = pending.reply();
        if (success) {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
            EXPECT_EQ(reply.arguments().value(0).toString(), QStringLiteral("keepAwakeClosedLid"));
            EXPECT_TRUE(control->lidSleepPrevented());
        } else {
            EXPECT_EQ(reply.errorName(),
                      QStringLiteral("io.github.wakecup.Error.LidSleepNotPrevented"));
            EXPECT_EQ(h.mode(), Mode::keepAwake);  // the controller fell back
            EXPECT_FALSE(control->lidSleepPrevented());
        }
    }
}

// The administrator prompt shows no window of ours, but the controller is as much in the middle
// of a change as under an alert: a request that arrives meanwhile runs once it is answered.
TEST_F(ControlInterfaceTest, ARequestDuringTheAdministratorPromptWaitsForIt) {
    h.lidSleep->installed = false;
    std::optional<QDBusPendingCall> pending;
    Mode modeDuringPrompt = Mode::off;
    // This runs inside the setMode call below, with the controller's change still on the stack.
    // The locals captured by reference are alive because setMode returns only after the prompt.
    h.lidSleep->whileInstalling = [&] {
        pending = send(bus->connection(), "SetMode", {QStringLiteral("off")});
        runUntil([] { return false; }, std::chrono::milliseconds(300));  // the prompt's wait
        // The mode is read after the request has had 300 ms to arrive. Had it been carried out at
        // once, this would already be off.
        modeDuringPrompt = h.mode();
        EXPECT_FALSE(pending->isFinished());
    };

    h.controller->setMode(Mode::keepAwakeClosedLid);  // the warning answered, then the prompt

    EXPECT_EQ(modeDuringPrompt, Mode::keepAwakeClosedLid);
    ASSERT_TRUE(pending.has_value());
    // The waiting request runs when the event loop turns again, after setMode has returned.
    ASSERT_TRUE(runUntil([&] { return pending->isFinished(); }));
    EXPECT_EQ(pending->reply().type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(h.mode(), Mode::off);
}

TEST_F(ControlInterfaceTest, TheLastHoldPutsBackModeAndDeadlineAndOnlyItsOwnerEndsIt) {
    // The explicit qlonglong makes the argument a 64-bit integer on the bus; a plain int would be
    // sent with a different type.
    ASSERT_EQ(call("KeepAwakeFor", {QVariant::fromValue(qlonglong(600))}).type(),
              QDBusMessage::ReplyMessage);
    const auto deadline = h.controller->keepAwakeUntil();
    ASSERT_TRUE(deadline.has_value());
    // A hold belongs to the bus connection that began it, so a second caller needs a connection of
    // its own.
    auto second =
        QDBusConnection::connectToBus(bus->address(), QStringLiteral("control-second-client"));

    const auto first = call("BeginHold");
    const auto other = call(second, "BeginHold");
    ASSERT_EQ(first.type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(other.type(), QDBusMessage::ReplyMessage);
    // Nothing ends it mid-hold, and the properties say so.
    EXPECT_TRUE(control->held());
    // The controller had a 600 second deadline when the holds began. Zero here means that no
    // deadline applies for now, not that time has run out.
    EXPECT_EQ(control->timeLeft(), 0);
    EXPECT_EQ(control->deadline(), 0);
    EXPECT_EQ(control->toolTip(), QStringLiteral("Keeping Mac awake while a command runs"));

    // One caller cannot end another's hold.
    EXPECT_EQ(call(second, "EndHold", {first.arguments().value(0)}).errorName(),
              QStringLiteral("io.github.wakecup.Error.NoSuchHold"));
    EXPECT_EQ(call("EndHold", {first.arguments().value(0)}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(control->held());  // the other hold still runs

    // A hundred of the 600 seconds pass during the hold. The deadline is a point in time and comes
    // back unchanged, with 500 seconds left; the countdown does not start afresh.
    h.queue->advance(100);
    EXPECT_EQ(call(second, "EndHold", {other.arguments().value(0)}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(h.mode(), Mode::keepAwake);
    EXPECT_EQ(h.controller->keepAwakeUntil(), deadline);
    EXPECT_TRUE(h.controller->hasAutoOffTimer());
}

TEST_F(ControlInterfaceTest, AHoldEndsWhenItsCallerLeavesAndAPassedDeadlineEndsKeepAwake) {
    ASSERT_EQ(call("KeepAwakeFor", {QVariant::fromValue(qlonglong(60))}).type(),
              QDBusMessage::ReplyMessage);
    {
        // The handle is confined to this block. Qt closes a connection once the last reference is
        // gone, so a handle still in scope would keep the caller on the bus after the disconnect
        // below.
        auto holder =
            QDBusConnection::connectToBus(bus->address(), QStringLiteral("control-second-client"));
        ASSERT_EQ(call(holder, "BeginHold").type(), QDBusMessage::ReplyMessage);
    }
    h.queue->advance(120);  // past the deadline the hold suspended
    EXPECT_EQ(h.mode(), Mode::keepAwake);
    // The caller leaves without EndHold. Its disappearance from the bus ends the hold, and as the
    // 60 second deadline passed at 120, the mode goes off instead of counting on.
    QDBusConnection::disconnectFromBus(QStringLiteral("control-second-client"));
    EXPECT_TRUE(runUntil([&] { return h.mode() == Mode::off; }));
    EXPECT_FALSE(h.controller->keepAwakeUntil().has_value());
}

TEST_F(ControlInterfaceTest, AnotherClientsTimedOnOrOffWaitsForTheHoldToEnd) {
    auto other =
        QDBusConnection::connectToBus(bus->address(), QStringLiteral("control-second-client"));
    for (const bool timed : {true, false}) {
        const auto hold = call("BeginHold");
        ASSERT_EQ(hold.type(), QDBusMessage::ReplyMessage);
        const auto request = timed
                                 ? call(other, "KeepAwakeFor", {QVariant::fromValue(qlonglong(2))})
                                 : call(other, "SetMode", {QStringLiteral("off")});
        // The request is accepted, but the reply names the mode in force, which is still the
        // hold's.
        EXPECT_EQ(request.arguments().value(0).toString(), QStringLiteral("keepAwake"));
        // This passes the two seconds asked for by the timed request, which must not switch
        // anything off under the hold.
        h.queue->advance(3.5);
        EXPECT_EQ(h.mode(), Mode::keepAwake);
        EXPECT_TRUE(h.power->held);
        EXPECT_EQ(control->mode(), QStringLiteral("keepAwake"));
        // EndHold answers with the mode that follows. It is off in both passes: once because the
        // two seconds are over, once because off was asked for. The next pass therefore starts
        // from off again.
        EXPECT_EQ(call("EndHold", {hold.arguments().value(0)}).arguments().value(0).toString(),
                  QStringLiteral("off"));
        EXPECT_FALSE(h.power->held);
        EXPECT_FALSE(control->held());
    }
}

TEST_F(ControlInterfaceTest, HoldingFromOffHoldsTheLockAndARefusedLockIsNoHold) {
    const auto hold = call("BeginHold");
    ASSERT_EQ(hold.type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(h.power->held);
    EXPECT_EQ(call("EndHold", {hold.arguments().value(0)}).arguments().value(0).toString(),
              QStringLiteral("off"));
    EXPECT_FALSE(h.power->held);

    h.power->refuse = true;
    // These three methods each need the lock when starting from off. As a refusal leaves the mode
    // off, the next method meets the same starting point.
    for (const char* method : {"BeginHold", "KeepAwakeIndefinitely", "Cycle"}) {
        EXPECT_EQ(call(method).errorName(),
                  QStringLiteral("io.github.wakecup.Error.AssertionFailed"))
            << method;
        EXPECT_EQ(h.mode(), Mode::off) << method;
    }
}

// During the closed-lid warning that one request shows: the state read is the one in force, and
// a request whose caller gives up meanwhile is dropped, not carried out after the answer.
TEST_F(ControlInterfaceTest, DuringAnAlertTheStateInForceIsReadAndAbandonedRequestsAreDropped) {
    ASSERT_EQ(call("SetMode", {QStringLiteral("keepAwake")}).type(), QDBusMessage::ReplyMessage);
    h.lidSleep->installed = false;  // the warning comes up
    auto reader =
        QDBusConnection::connectToBus(bus->address(), QStringLiteral("control-second-client"));
    h.alerts->responses.push_back(platform::AlertResponse::cancel);
    QString modeDuringAlert;
    h.alerts->whileShown = [&](const platform::Alert&) {
        // The message is built by hand because send addresses the control interface, while
        // properties are read through the standard D-Bus one.
        auto get = QDBusMessage::createMethodCall(
            QString::fromLatin1(SingleInstance::kServiceName),
            QString::fromLatin1(ControlInterface::kObjectPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QString::fromLatin1(ControlInterface::kInterface) << QStringLiteral("Mode");
        auto pending = reader.asyncCall(get, 5000);
        // Unlike a change of mode, a read is answered while the alert is still up.
        EXPECT_TRUE(runUntil([&] { return pending.isFinished(); }));
        modeDuringAlert =
            qdbus_cast<QDBusVariant>(pending.reply().arguments().value(0)).variant().toString();

        {
            // The request is given time to arrive before its caller goes. The block drops the
            // handle so that the disconnect really closes the connection, and the last wait lets
            // the server notice.
            auto leaving =
                QDBusConnection::connectToBus(bus->address(), QStringLiteral("control-leaving"));
            send(leaving, "SetMode", {QStringLiteral("off")});
            runUntil([] { return false; }, std::chrono::milliseconds(300));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("control-leaving"));
        runUntil([] { return false; }, std::chrono::milliseconds(300));
    };
    const auto refused = call("SetMode", {QStringLiteral("keepAwakeClosedLid")});
    h.alerts->whileShown = nullptr;
    EXPECT_EQ(modeDuringAlert, QStringLiteral("keepAwake"));
    EXPECT_EQ(refused.errorName(), QStringLiteral("io.github.wakecup.Error.Declined"));
    // An abandoned request that was merely postponed would run in this interval and switch the
    // mode off.
    runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(h.mode(), Mode::keepAwake);
    EXPECT_TRUE(h.power->held);
}

// A deadline that passes behind the first-use warning: the mode stays on until the warning is
// answered, and meanwhile the deadline stands with no time left and the tooltip says so.
TEST_F(ControlInterfaceTest, ADeadlinePassedBehindAnAlertIsToldAsRunOut) {
    h.click();
    h.send(selectors::kKeepAwakeForPreset, 300.0);
    const auto deadline = control->deadline();
    ASSERT_NE(deadline, 0);
    h.lidSleep->installed = false;  // the warning comes up
    h.alerts->responses = {platform::AlertResponse::cancel};
    // The starting values differ from the expected ones, so the checks fail if the alert is never
    // shown.
    qlonglong leftDuringAlert = -1;
    qlonglong deadlineDuringAlert = 0;
    std::string tipDuringAlert;
    std::string interfaceTipDuringAlert;
    h.alerts->whileShown = [&](const platform::Alert&) {
        // One second past the 300 second preset. The time left must stop at zero and not become
        // -1.
        h.queue->advance(301);
        leftDuringAlert = control->timeLeft();
        deadlineDuringAlert = control->deadline();
        tipDuringAlert = h.button().toolTip;
        interfaceTipDuringAlert = control->toolTip().toStdString();
    };
    h.click();  // into closed-lid: the warning
    h.alerts->whileShown = nullptr;
    EXPECT_EQ(leftDuringAlert, 0);
    EXPECT_EQ(deadlineDuringAlert, deadline);
    EXPECT_EQ(tipDuringAlert, h.controller->wording().keepingAwakeTimeUp);
    EXPECT_EQ(interfaceTipDuringAlert, tipDuringAlert);
    // Answered: the mode ends at once.
    EXPECT_EQ(h.mode(), Mode::off);
    EXPECT_EQ(control->deadline(), 0);
    EXPECT_FALSE(h.power->held);
}

}  // namespace
}  // namespace wakecup::linux_backend
