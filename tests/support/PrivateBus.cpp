// SPDX-License-Identifier: MIT
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>

#include <atomic>

namespace wakecup::testing {
namespace {

// Runs a D-Bus daemon from a generated configuration, starts python-dbusmock processes on it and
// talks to them over a connection of its own. The constructor obtains the daemon's address;
// startMock() hands that address to each mock through its environment, and the other calls use the
// connection. If startup fails, the connection stays unconnected, so check isRunning() first. The
// destructor stops mocks before the daemon they depend on.
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

}  // namespace

// `done` is tested before the time limit, so a condition already true succeeds even with a zero
// bound. Each round handles pending events and then sleeps briefly to avoid a busy loop, so the
// bound can be overrun by about one round.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > bound.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

PrivateBus::PrivateBus() {
    // The file has to exist before the daemon starts, because its path is passed on the command
    // line. The daemon creates its socket inside the same scratch directory.
    directory_.write(
        "bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
        "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type>"
        "<listen>unix:dir=" +
            directory_.string() +
            "</listen>"
            "<auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    daemon_.setProgram(QStringLiteral("/usr/bin/dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                          QStringLiteral("--print-address=1"),
                          QStringLiteral("--config-file=") +
                              QString::fromStdString(directory_.string() + "/bus.conf")});
    daemon_.setStandardInputFile(QProcess::nullDevice());
    daemon_.start();
    if (!daemon_.waitForStarted(10000)) {
        return;
    }
    // The address arrives on standard output as one line, possibly in pieces, so reading waits for
    // a full line. The loop also ends on a timeout or when the daemon exits, which leaves the
    // address empty.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty()) {
        return;
    }
    // Qt keeps connections by name and would hand back an existing one for a repeated name, so
    // each bus in the process gets its own number.
    static std::atomic<int> counter{0};
    connectionName_ = QStringLiteral("wakecup-test-bus-%1").arg(++counter);
    connection_ = QDBusConnection::connectToBus(address_, connectionName_);
}

PrivateBus::~PrivateBus() {
    for (auto& mock : mocks_) {
        // Asks politely first and kills after five seconds. Waiting matters because destroying a
        // QProcess that still runs makes Qt kill it with a warning.
        mock.process->terminate();
        if (!mock.process->waitForFinished(5000)) {
            mock.process->kill();
            mock.process->waitForFinished(5000);
        }
    }
    // The name is set only once an address was read, so a failed start has nothing to disconnect.
    if (!connectionName_.isEmpty()) {
        QDBusConnection::disconnectFromBus(connectionName_);
    }
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
}

bool PrivateBus::startMock(const QString& name, const QStringList& arguments, bool system) {
    if (!isRunning()) {
        return false;
    }
    auto mock = std::make_unique<QProcess>();
    auto environment = QProcessEnvironment::systemEnvironment();
    // Only the variable for the chosen bus is replaced; the rest of the environment is inherited.
    environment.insert(system ? QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")
                              : QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       address_);
    mock->setProcessEnvironment(environment);
    mock->setProgram(QStringLiteral("/usr/bin/python3"));
    QStringList all{QStringLiteral("-m"), QStringLiteral("dbusmock")};
    if (system) {
        all << QStringLiteral("--system");
    }
    mock->setArguments(all + arguments);
    mock->setStandardInputFile(QProcess::nullDevice());
    mock->setStandardOutputFile(QProcess::nullDevice());
    mock->start();
    if (!mock->waitForStarted(10000)) {
        return false;
    }
    auto* process = mock.get();
    // Stored before the wait, so the destructor stops the process even if it never takes the name.
    // `process` stays valid because the move transfers only ownership.
    mocks_.push_back({name, std::move(mock)});
    // The wait also ends if the process exits, for instance when the module is missing, instead of
    // using up the whole bound. The final check tells that case from success.
    return runUntil([&] {
               return process->state() != QProcess::Running ||
                      connection_.interface()->isServiceRegistered(name).value();
           }) &&
           process->state() == QProcess::Running;
}

bool PrivateBus::killMock(const QString& name) {
    for (auto it = mocks_.begin(); it != mocks_.end(); ++it) {
        if (it->name != name) {
            continue;
        }
        // The process is reaped before its QProcess is erased. The bus may notice the closed
        // connection a little later, hence the wait for the name afterwards.
        it->process->kill();
        it->process->waitForFinished(5000);
        mocks_.erase(it);
        return runUntil(
            [&] { return !connection_.interface()->isServiceRegistered(name).value(); });
    }
    return false;
}

bool PrivateBus::startGenericMock(const QString& name, const QString& path,
                                  const QString& interface) {
    return startMock(name, {name, path, interface});
}

// Blocks for at most ten seconds without running the event loop. A failure or timeout comes back
// as an error message, so callers check the reply's type.
QDBusMessage PrivateBus::call(const QString& name, const QString& path, const QString& interface,
                              const QString& method, const QVariantList& arguments) {
    auto message = QDBusMessage::createMethodCall(name, path, interface, method);
    message.setArguments(arguments);
    return connection_.call(message, QDBus::Block, 10000);
}

// `code` is the Python body the mock runs for the method; an error reply gives false.
bool PrivateBus::addMethod(const QString& name, const QString& path, const QString& interface,
                           const QString& method, const QString& inSignature,
                           const QString& outSignature, const QString& code) {
    return call(name, path, kMockInterface, QStringLiteral("AddMethod"),
                {interface, method, inSignature, outSignature, code})
               .type() == QDBusMessage::ReplyMessage;
}

// A failed query also gives an empty list, so an empty result alone does not prove that the method
// was never called.
std::vector<QVariantList> PrivateBus::methodCalls(const QString& name, const QString& path,
                                                  const QString& method) {
    const auto reply = call(name, path, kMockInterface, QStringLiteral("GetMethodCalls"), {method});
    std::vector<QVariantList> calls;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return calls;
    }
    // a(tav)
    const auto argument = reply.arguments().front().value<QDBusArgument>();
    // `argument` must be const: the const overloads of beginArray() and beginStructure() read, the
    // others write.
    argument.beginArray();
    while (!argument.atEnd()) {
        argument.beginStructure();
        qulonglong timestamp = 0;
        // The timestamp is not returned, but it must be read to reach the arguments behind it.
        argument >> timestamp;
        QVariantList arguments;
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant value;
            argument >> value;
            // Strips the D-Bus variant wrapper, so tests can compare plain values.
            auto variant = value.variant();
            arguments.push_back(variant);
        }
        argument.endArray();
        argument.endStructure();
        calls.push_back(arguments);
    }
    argument.endArray();
    return calls;
}

}  // namespace wakecup::testing
