// SPDX-License-Identifier: MIT
#include "platform/linux/system/UPowerRegistry.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "platform/linux/Logging.h"

namespace wakecup::linux_backend {
namespace {

const QString kUPowerService = QStringLiteral("org.freedesktop.UPower");
const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kLidIsClosed = QStringLiteral("LidIsClosed");
const QString kLidIsPresent = QStringLiteral("LidIsPresent");

// What a port shares with the deliveries made through it.
struct PortState {
    std::shared_ptr<platform::MainQueue> queue;
};

class Port final : public platform::NotificationPort {
  public:
    Port() : state_(std::make_shared<PortState>()) {}
    void setDispatchQueue(std::shared_ptr<platform::MainQueue> queue) override {
        state_->queue = std::move(queue);
    }
    std::weak_ptr<PortState> state() const { return state_; }

  private:
    std::shared_ptr<PortState> state_;
};

}  // namespace

// One interest registration: listens to the bus and sends the clamshell message through its port.
class LidSignalWatcher final : public QObject {
    Q_OBJECT
  public:
    LidSignalWatcher(QDBusConnection bus, std::weak_ptr<PortState> port,
                     platform::InterestCallback callback)
        : bus_(std::move(bus)),
          port_(std::move(port)),
          callback_(std::make_shared<platform::InterestCallback>(std::move(callback))),
          serviceWatcher_(kUPowerService, bus_,
                          QDBusServiceWatcher::WatchForRegistration |
                              QDBusServiceWatcher::WatchForUnregistration) {
        connected_ =
            bus_.connect(kUPowerService, kUPowerPath, kProperties,
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(propertiesChanged(QString, QVariantMap, QStringList))) &&
            bus_.connect(QStringLiteral("org.freedesktop.login1"),
                         QStringLiteral("/org/freedesktop/login1"),
                         QStringLiteral("org.freedesktop.login1.Manager"),
                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
        connect(&serviceWatcher_, &QDBusServiceWatcher::serviceRegistered, this,
                [this] { deliver(); });
        connect(&serviceWatcher_, &QDBusServiceWatcher::serviceUnregistered, this,
                [this] { deliver(); });
    }
    ~LidSignalWatcher() override {
        bus_.disconnect(kUPowerService, kUPowerPath, kProperties,
                        QStringLiteral("PropertiesChanged"), this,
                        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        bus_.disconnect(QStringLiteral("org.freedesktop.login1"),
                        QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"),
                        QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    }
    bool isConnected() const { return connected_; }

  private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated) {
        if (interface != kUPowerService) {
            return;
        }
        if (changed.contains(kLidIsClosed) || changed.contains(kLidIsPresent) ||
            invalidated.contains(kLidIsClosed) || invalidated.contains(kLidIsPresent)) {
            deliver();
        }
    }
    void prepareForSleep(bool starting) {
        if (!starting) {
            deliver();
        }
    }

  private:
    // Through the port's queue; nothing arrives once the port or this registration is gone.
    void deliver() {
        auto port = port_.lock();
        if (!port || !port->queue) {
            return;
        }
        port->queue->async([port = port_, callback = std::weak_ptr(callback_)] {
            auto liveCallback = callback.lock();
            if (!port.lock() || !liveCallback || !*liveCallback) {
                return;
            }
            // Keep the callback alive while it runs, even if it releases its registration.
            (*liveCallback)(platform::kMessageClamshellStateChange, 0);
        });
    }

    QDBusConnection bus_;
    std::weak_ptr<PortState> port_;
    std::shared_ptr<platform::InterestCallback> callback_;
    QDBusServiceWatcher serviceWatcher_;
    bool connected_ = false;
};

UPowerRegistry::UPowerRegistry(QDBusConnection systemBus) : bus_(std::move(systemBus)) {}

UPowerRegistry::~UPowerRegistry() = default;

platform::RegistryHandle UPowerRegistry::newHandle() {
    while (nextHandle_ == 0 || services_.contains(nextHandle_) ||
           registrations_.contains(nextHandle_)) {
        ++nextHandle_;
    }
    return nextHandle_++;
}

platform::RegistryHandle UPowerRegistry::copyMatchingService(std::string_view className) {
    if (className != platform::kRootDomainClass || !bus_.isConnected()) {
        return 0;
    }
    const auto handle = newHandle();
    services_.insert(handle);
    return handle;
}

std::optional<bool> UPowerRegistry::readLidClosed() {
    auto message = QDBusMessage::createMethodCall(kUPowerService, kUPowerPath, kProperties,
                                                  QStringLiteral("GetAll"));
    message << kUPowerService;
    const auto reply = bus_.call(message, QDBus::Block, kCallTimeoutMs);
    logDBusFailure(message, reply);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return std::nullopt;
    }
    const auto properties = qdbus_cast<QVariantMap>(reply.arguments().front());
    const auto present = properties.value(kLidIsPresent);
    const auto closed = properties.value(kLidIsClosed);
    if (present.metaType().id() != QMetaType::Bool || !present.toBool() ||
        closed.metaType().id() != QMetaType::Bool) {
        return std::nullopt;
    }
    return closed.toBool();
}

std::optional<platform::RegistryValue> UPowerRegistry::createProperty(
    platform::RegistryHandle service, std::string_view key) {
    if (!services_.contains(service) || key != platform::kClamshellStateKey) {
        return std::nullopt;
    }
    if (const auto closed = readLidClosed()) {
        return platform::RegistryValue(*closed);
    }
    return std::nullopt;
}

void UPowerRegistry::releaseObject(platform::RegistryHandle object) {
    services_.erase(object);
    registrations_.erase(object);
}

std::unique_ptr<platform::NotificationPort> UPowerRegistry::createNotificationPort() {
    return std::make_unique<Port>();
}

platform::RegistryReturn UPowerRegistry::addInterestNotification(
    platform::NotificationPort& port, platform::RegistryHandle service,
    std::string_view interestType, platform::InterestCallback callback,
    platform::RegistryHandle& notification) {
    auto* ourPort = dynamic_cast<Port*>(&port);
    if (!ourPort || !services_.contains(service) || interestType != platform::kGeneralInterest ||
        !callback) {
        return platform::kRegistryError;
    }
    auto watcher = std::make_unique<LidSignalWatcher>(bus_, ourPort->state(), std::move(callback));
    if (!watcher->isConnected()) {
        return platform::kRegistryError;
    }
    notification = newHandle();
    registrations_.emplace(notification, std::move(watcher));
    return platform::kRegistrySuccess;
}

}  // namespace wakecup::linux_backend

#include "UPowerRegistry.moc"
