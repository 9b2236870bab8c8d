// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

#include "platform/linux/Logging.h"

namespace wakecup::linux_backend {

// Claims a name on the session bus so that a second start can hand over to the first. claim()
// exports the object and then asks for the name; the winner must keep the returned instance alive,
// because its destructor gives the name up. A loser calls ShowSettings() on the owner and waits up
// to ten seconds for the reply.
SingleInstance::SingleInstance(QDBusConnection bus, std::function<void()> showSettings,
                               QString serviceName)
    : bus_(std::move(bus)),
      showSettings_(std::move(showSettings)),
      serviceName_(std::move(serviceName)) {}

SingleInstance::~SingleInstance() {
    // An instance that lost the claim is destroyed as well, and must not touch the name it never
    // got.
    if (ownsName_ && bus_.isConnected()) {
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
        bus_.unregisterService(serviceName_);
    }
}

SingleInstance::Claim SingleInstance::claim(std::function<void()> showSettings,
                                            const QString& serviceName) {
    return claim(QDBusConnection::sessionBus(), std::move(showSettings), serviceName);
}

SingleInstance::Claim SingleInstance::claim(QDBusConnection bus, std::function<void()> showSettings,
                                            const QString& serviceName) {
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return {Outcome::noSessionBus, nullptr};
    }
    std::unique_ptr<SingleInstance> instance(
        new SingleInstance(bus, std::move(showSettings), serviceName));
    // The object first, so a caller that sees the name finds it.
    bus.registerObject(QString::fromLatin1(kObjectPath), instance.get(),
                       QDBusConnection::ExportScriptableSlots);
    // A taken name fails at once instead of queueing behind its owner, and no later start can take
    // the name over.
    const auto reply =
        bus.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        instance->ownsName_ = true;
        return {Outcome::first, std::move(instance)};
    }
    // ownsName_ is still false, so the destructor would leave the object exported; it is withdrawn
    // here.
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    instance.reset();

    auto request = QDBusMessage::createMethodCall(serviceName, QString::fromLatin1(kObjectPath),
                                                  QString::fromLatin1(kInterface),
                                                  QStringLiteral("ShowSettings"));
    // Events keep flowing while waiting, so a caller in the same process can answer too.
    const auto answer = bus.call(request, QDBus::BlockWithGui, 10000);
    logDBusFailure(request, answer);
    // A timeout comes back as an error message, so it ends like an error reply.
    if (answer.type() == QDBusMessage::ReplyMessage) {
        return {Outcome::askedRunningInstance, nullptr};
    }
    return {Outcome::runningInstanceDidNotAnswer, nullptr};
}

void SingleInstance::ShowSettings() {
    // Answer the caller first; the window shows from the event loop.
    QTimer::singleShot(0, this, [this] {
        // This object is the timer's context, so nothing runs if the instance is destroyed first.
        if (showSettings_) {
            showSettings_();
        }
    });
}

}  // namespace wakecup::linux_backend
