// SPDX-License-Identifier: MIT
#include "platform/linux/system/UPowerLidSensor.h"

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

const QString kUPowerService = QStringLiteral("org.freedesktop.UPower");
const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kLidIsClosed = QStringLiteral("LidIsClosed");
const QString kLidIsPresent = QStringLiteral("LidIsPresent");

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
            present_.value.reset();
            closed_.value.reset();
            changed();
        });
        // Until the first answer the lid is unknown; a closed one is reported when known.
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
    std::optional<bool> lidClosed() const {
        if (present_.value != true || !closed_.value) {
            return std::nullopt;
        }
        return closed_.value;
    }
    std::function<void()> onChange;

  private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated) {
        if (interface != kUPowerService) {
            return;
        }
        if (invalidated.contains(kLidIsClosed) || invalidated.contains(kLidIsPresent)) {
            fetch(true);
            return;
        }
        bool relevant = false;
        for (auto* property : {&present_, &closed_}) {
            if (changed.contains(property->name)) {
                relevant = true;
                property->value = boolOf(changed.value(property->name));
                property->heardAt = ++signalsHeard_;
            }
        }
        if (relevant) {
            this->changed();
        }
    }
    void prepareForSleep(bool starting) {
        if (!starting) {
            fetch(true);
        }
    }

  private:
    struct Property {
        QString name;
        std::optional<bool> value;
        std::uint64_t heardAt = 0;  // the signal that last set it; 0 if none
    };

    static std::optional<bool> boolOf(const QVariant& value) {
        if (value.metaType().id() != QMetaType::Bool) {
            return std::nullopt;
        }
        return value.toBool();
    }
    // Reads every lid property anew; reports afterwards, or with `always` false only when the
    // lid turned out closed. A property signalled after the read was sent keeps the signal's
    // value: Qt may hand over the signal before a reply that UPower sent earlier.
    void fetch(bool always) {
        auto message = QDBusMessage::createMethodCall(kUPowerService, kUPowerPath, kProperties,
                                                      QStringLiteral("GetAll"));
        message << kUPowerService;
        message.setAutoStartService(false);
        auto* watcher = new QDBusPendingCallWatcher(
            bus_.asyncCall(message, UPowerLidSensor::kCallTimeoutMs), this);
        connect(
            watcher, &QDBusPendingCallWatcher::finished, this,
            [this, message, always, generation = generation_,
             sentAt = signalsHeard_](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const auto reply = finished->reply();
                logDBusFailure(message, reply);
                if (generation != generation_) {
                    return;
                }
                const bool wasClosed = lidClosed().value_or(false);
                QVariantMap properties;
                if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
                    properties = qdbus_cast<QVariantMap>(reply.arguments().front());
                }
                for (auto* property : {&present_, &closed_}) {
                    if (property->heardAt <= sentAt) {
                        property->value = boolOf(properties.value(property->name));
                    }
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
    QDBusServiceWatcher serviceWatcher_;
    Property present_{kLidIsPresent, std::nullopt};
    Property closed_{kLidIsClosed, std::nullopt};
    std::uint64_t signalsHeard_ = 0;
    std::uint64_t generation_ = 0;
    bool connected_ = false;
};

// Ends its watch when destroyed; the watcher list may already be gone with the sensor.
class UPowerLidSensor::Subscription final : public platform::LidSubscription {
  public:
    Subscription(std::weak_ptr<Watchers> watchers, std::uint64_t id)
        : watchers_(std::move(watchers)), id_(id) {}
    ~Subscription() override {
        if (auto watchers = watchers_.lock()) {
            watchers->erase(id_);
        }
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

  private:
    std::weak_ptr<Watchers> watchers_;
    std::uint64_t id_;
};

UPowerLidSensor::UPowerLidSensor(QDBusConnection systemBus)
    : bus_(std::move(systemBus)), lid_(std::make_unique<LidCache>(bus_)) {
    lid_->onChange = [this] { notifyWatchers(); };
}

UPowerLidSensor::~UPowerLidSensor() = default;

std::optional<bool> UPowerLidSensor::isClosed() const {
    return lid_->lidClosed();
}

std::unique_ptr<platform::LidSubscription> UPowerLidSensor::subscribe(
    std::function<void()> onChange) {
    if (!onChange || !lid_->isConnected()) {
        return nullptr;
    }
    const auto id = nextWatcher_++;
    watchers_->emplace(id, std::make_shared<const std::function<void()>>(std::move(onChange)));
    return std::make_unique<Subscription>(watchers_, id);
}

void UPowerLidSensor::notifyWatchers() {
    // A watcher may end its own subscription or another's while it runs; each one ended before
    // its turn is skipped, and the running one stays alive until it returns.
    const auto current = *watchers_;
    for (const auto& [id, callback] : current) {
        if (watchers_->contains(id)) {
            (*callback)();
        }
    }
}

}  // namespace wakecup::linux_backend

#include "UPowerLidSensor.moc"
