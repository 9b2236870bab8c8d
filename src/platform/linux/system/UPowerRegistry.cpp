// SPDX-License-Identifier: MIT
#include "platform/linux/system/UPowerRegistry.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "platform/linux/Logging.h"

namespace wakecup::linux_backend {
namespace {

// Serves UPower's lid state through handle-based registry calls, answering from a cached copy.
// Signals and asynchronous GetAll replies update the cache, whose onChange then walks the
// registrations, and each posts the clamshell message to the queue of its port. A client takes a
// service handle first, since both the property read and the interest registration check it, and
// its port needs a queue before messages can arrive. Weak pointers tie queued messages to their
// port and registration, so dropping either one silences messages still waiting.
const QString kUPowerService = QStringLiteral("org.freedesktop.UPower");
const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kLidIsClosed = QStringLiteral("LidIsClosed");
const QString kLidIsPresent = QStringLiteral("LidIsPresent");

// What a port shares with the deliveries made through it.
struct PortState {
    // Null until setDispatchQueue() is called; deliver() drops messages while it is.
    std::shared_ptr<platform::MainQueue> queue;
};

class Port final : public platform::NotificationPort {
  public:
    Port() : state_(std::make_shared<PortState>()) {}
    // Registrations look the queue up at each delivery, so one made before this call uses the new
    // queue too.
    void setDispatchQueue(std::shared_ptr<platform::MainQueue> queue) override {
        state_->queue = std::move(queue);
    }
    // Weak, so that a registration does not keep the state of a destroyed port alive.
    std::weak_ptr<PortState> state() const { return state_; }

  private:
    std::shared_ptr<PortState> state_;
};

}  // namespace

// UPower's lid as last heard, kept current from its signals and asynchronous reads, so that
// reading it never waits on UPower. `onChange` runs after each report of the lid, each arrival
// or departure of UPower, and each resume (when the lid may have moved unseen), once the state
// is up to date.
class LidCache final : public QObject {
    Q_OBJECT
  public:
    explicit LidCache(QDBusConnection bus)
        : bus_(std::move(bus)),
          serviceWatcher_(kUPowerService, bus_,
                          QDBusServiceWatcher::WatchForRegistration |
                              QDBusServiceWatcher::WatchForUnregistration) {
        if (!bus_.isConnected()) {
            return;
        }
        // True only if both subscriptions succeed. The reads below run either way, so the lid
        // property can still be answered while addInterestNotification() refuses. Subscribing
        // before the first read means a change in between is not missed.
        connected_ =
            bus_.connect(kUPowerService, kUPowerPath, kProperties,
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(propertiesChanged(QString, QVariantMap, QStringList))) &&
            bus_.connect(QStringLiteral("org.freedesktop.login1"),
                         QStringLiteral("/org/freedesktop/login1"),
                         QStringLiteral("org.freedesktop.login1.Manager"),
                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
        connect(&serviceWatcher_, &QDBusServiceWatcher::serviceRegistered, this,
                [this] { fetch(true); });
        connect(&serviceWatcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
            ++generation_;  // a read still on its way describes the UPower that left
            present_.reset();
            closed_.reset();
            changed();
        });
        // Until the first answer the lid reads as open; a closed one is reported when known.
        fetch(false);
    }
    ~LidCache() override {
        bus_.disconnect(kUPowerService, kUPowerPath, kProperties,
                        QStringLiteral("PropertiesChanged"), this,
                        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        bus_.disconnect(QStringLiteral("org.freedesktop.login1"),
                        QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"),
                        QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    }
    LidCache(const LidCache&) = delete;
    LidCache& operator=(const LidCache&) = delete;
    bool isConnected() const { return connected_; }
    // Needs both properties known and a lid present. An unknown `present_` fails the comparison
    // just as false does, so present = false with closed = false gives no value, not "open".
    std::optional<bool> lidClosed() const {
        if (present_ != true || !closed_) {
            return std::nullopt;
        }
        return closed_;
    }
    std::function<void()> onChange;

  private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated) {
        if (interface != kUPowerService) {
            return;
        }
        // An invalidated property comes by name without its value, so it has to be read. GetAll
        // returns the changed values of this signal as well, hence the early return.
        if (invalidated.contains(kLidIsClosed) || invalidated.contains(kLidIsPresent)) {
            fetch(true);
            return;
        }
        // A property the signal leaves out keeps its cached value: with a lid known to be present,
        // LidIsClosed = true alone makes lidClosed() true. Both changing together still gives one
        // report.
        bool relevant = false;
        for (const auto& [key, value] :
             {std::pair{&kLidIsPresent, &present_}, std::pair{&kLidIsClosed, &closed_}}) {
            if (changed.contains(*key)) {
                relevant = true;
                *value = boolOf(changed.value(*key));
            }
        }
        if (relevant) {
            // The parameter `changed` hides the method of that name, hence `this->`.
            this->changed();
        }
    }
    void prepareForSleep(bool starting) {
        if (!starting) {
            fetch(true);
        }
    }

  private:
    // Checks the type first because toBool() turns an invalid QVariant, which is what a missing
    // key yields, into false. A missing property has to stay unknown.
    static std::optional<bool> boolOf(const QVariant& value) {
        if (value.metaType().id() != QMetaType::Bool) {
            return std::nullopt;
        }
        return value.toBool();
    }
    // Reads every lid property anew; reports afterwards, or with `always` false only when the
    // lid turned out closed.
    void fetch(bool always) {
        auto message = QDBusMessage::createMethodCall(kUPowerService, kUPowerPath, kProperties,
                                                      QStringLiteral("GetAll"));
        message << kUPowerService;
        // Reading the lid must not launch UPower. If it is not running, the call fails and the lid
        // becomes unknown.
        message.setAutoStartService(false);
        // A child of the cache, so a read still pending when the cache is destroyed goes with it
        // and its handler never runs.
        auto* watcher = new QDBusPendingCallWatcher(
            bus_.asyncCall(message, UPowerRegistry::kCallTimeoutMs), this);
        // `generation` is the count when the call was sent, `generation_` the count when the reply
        // is handled. A read sent at 0 is dropped if UPower leaves meanwhile and raises the count
        // to 1.
        connect(
            watcher, &QDBusPendingCallWatcher::finished, this,
            [this, message, always, generation = generation_](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const auto reply = finished->reply();
                logDBusFailure(message, reply);
                if (generation != generation_) {
                    return;
                }
                // Taken before the reset, with unknown counted as open. On the first read an open
                // lid compares false with false and stays quiet, while a closed one compares true
                // with false and is reported.
                const bool wasClosed = lidClosed().value_or(false);
                present_.reset();
                closed_.reset();
                // On an error, a timeout or an unexpected reply both fields stay empty: the lid is
                // then unknown rather than stale.
                if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
                    const auto properties = qdbus_cast<QVariantMap>(reply.arguments().front());
                    present_ = boolOf(properties.value(kLidIsPresent));
                    closed_ = boolOf(properties.value(kLidIsClosed));
                }
                if (always || lidClosed().value_or(false) != wasClosed) {
                    changed();
                }
            });
    }
    void changed() {
        if (onChange) {
            onChange();
        }
    }

    QDBusConnection bus_;
    // Has to stay declared after `bus_`, which its initializer reads.
    QDBusServiceWatcher serviceWatcher_;
    std::optional<bool> present_;
    std::optional<bool> closed_;
    // Raised at each departure of UPower, to tell replies of the old instance apart.
    std::uint64_t generation_ = 0;
    bool connected_ = false;
};

// One interest registration: sends the clamshell message through its port.
class LidSignalWatcher final {
  public:
    // The callback sits in a shared_ptr so that queued messages can refer to it weakly.
    LidSignalWatcher(std::weak_ptr<PortState> port, platform::InterestCallback callback)
        : port_(std::move(port)),
          callback_(std::make_shared<platform::InterestCallback>(std::move(callback))) {}

    // Through the port's queue; nothing arrives once the port or this registration is gone.
    void deliver() {
        auto port = port_.lock();
        if (!port || !port->queue) {
            return;
        }
        // Captures the weak `port_`, not the locked `port`, so a waiting message does not prolong
        // the port's life. Both ends are checked again when it runs, since either may go after
        // queueing.
        port->queue->async([port = port_, callback = std::weak_ptr(callback_)] {
            auto liveCallback = callback.lock();
            if (!port.lock() || !liveCallback || !*liveCallback) {
                return;
            }
            // Keep the callback alive while it runs, even if it releases its registration.
            (*liveCallback)(platform::kMessageClamshellStateChange, 0);
        });
    }

  private:
    std::weak_ptr<PortState> port_;
    std::shared_ptr<platform::InterestCallback> callback_;
};

// `lid_` is built from the member `bus_`, as the parameter has been moved from by then; `bus_`
// must therefore stay declared first.
UPowerRegistry::UPowerRegistry(QDBusConnection systemBus)
    : bus_(std::move(systemBus)), lid_(std::make_unique<LidCache>(bus_)) {
    lid_->onChange = [this] {
        // deliver() hands callbacks to a queue. One called directly from this loop could release
        // its own registration and invalidate the iterator.
        for (auto& [handle, registration] : registrations_) {
            registration->deliver();
        }
    };
}

// Defined here because the header only forward-declares the classes held by unique_ptr.
UPowerRegistry::~UPowerRegistry() = default;

// Services and registrations draw from one number space, so a handle names at most one object.
// Zero is skipped because it signals failure, and numbers still in use are skipped should the
// counter come round again.
platform::RegistryHandle UPowerRegistry::newHandle() {
    while (nextHandle_ == 0 || services_.contains(nextHandle_) ||
           registrations_.contains(nextHandle_)) {
        ++nextHandle_;
    }
    return nextHandle_++;
}

// Each successful call gives a new handle, to be released on its own.
platform::RegistryHandle UPowerRegistry::copyMatchingService(std::string_view className) {
    if (className != platform::kRootDomainClass || !bus_.isConnected()) {
        return 0;
    }
    const auto handle = newHandle();
    services_.insert(handle);
    return handle;
}

std::optional<platform::RegistryValue> UPowerRegistry::createProperty(
    platform::RegistryHandle service, std::string_view key) {
    if (!services_.contains(service) || key != platform::kClamshellStateKey) {
        return std::nullopt;
    }
    if (const auto closed = lid_->lidClosed()) {
        return platform::RegistryValue(*closed);
    }
    return std::nullopt;
}

// Erasing a registration drops its callback, which silences its queued messages. A handle that is
// not live is ignored, and releasing a service leaves the registrations made through it in place.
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
    // Only a Port from createNotificationPort() carries the shared state needed below; another
    // implementation is refused.
    auto* ourPort = dynamic_cast<Port*>(&port);
    if (!ourPort || !services_.contains(service) || interestType != platform::kGeneralInterest ||
        !callback) {
        return platform::kRegistryError;
    }
    // Without the subscriptions the registration would miss lid changes, so it fails openly.
    // `notification` is written only on success.
    if (!lid_->isConnected()) {
        return platform::kRegistryError;
    }
    auto watcher = std::make_unique<LidSignalWatcher>(ourPort->state(), std::move(callback));
    notification = newHandle();
    registrations_.emplace(notification, std::move(watcher));
    return platform::kRegistrySuccess;
}

}  // namespace wakecup::linux_backend

#include "UPowerRegistry.moc"
