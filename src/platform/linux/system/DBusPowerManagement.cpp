// SPDX-License-Identifier: MIT
#include "platform/linux/system/DBusPowerManagement.h"

#include <fcntl.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <string_view>

#include "platform/linux/Logging.h"
#include "platform/linux/x11/X11DisplayPower.h"

namespace wakecup::linux_backend {
namespace {

const QString kGnomeSessionService = QStringLiteral("org.gnome.SessionManager");
const QString kGnomeSessionPath = QStringLiteral("/org/gnome/SessionManager");
const QString kPowerManagementPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString kPowerManagementInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kMutterService = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString kMutterPath = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");

bool isRegistered(const QDBusConnection& bus, const QString& name) {
    if (!bus.isConnected()) {
        return false;
    }
    auto* interface = bus.interface();
    return interface && interface->isServiceRegistered(name).value();
}

QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path,
                  const QString& interface, const QString& method, const QVariantList& arguments) {
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    auto reply = bus.call(message, QDBus::Block, DBusPowerManagement::kCallTimeoutMs);
    logDBusFailure(message, reply);
    return reply;
}

std::optional<std::uint32_t> cookieOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.arguments().front().metaType().id() != QMetaType::UInt) {
        return std::nullopt;
    }
    return reply.arguments().front().toUInt();
}

}  // namespace

DBusPowerManagement::DBusPowerManagement(QDBusConnection sessionBus, QDBusConnection systemBus,
                                         DisplaySession session, const std::string& applicationId)
    : session_(std::move(sessionBus)),
      system_(std::move(systemBus)),
      displaySession_(session),
      applicationId_(QString::fromStdString(applicationId)) {}

DBusPowerManagement::~DBusPowerManagement() {
    for (auto& [id, locks] : assertions_) {
        releaseLocks(locks);
    }
}

platform::PowerReturn DBusPowerManagement::createAssertion(std::string_view type, std::uint32_t,
                                                           std::string_view name,
                                                           platform::AssertionID& assertionID) {
    if (type != platform::kAssertionTypePreventUserIdleSystemSleep) {
        return platform::kPowerError;
    }
    // Watching starts before the first lock, so that no departure can slip between the two.
    watchServices();
    Locks locks;
    locks.reason = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    takeLocks(locks);
    if (!locks.any()) {
        return platform::kPowerError;
    }
    while (nextId_ == 0 || assertions_.contains(nextId_)) {
        ++nextId_;
    }
    assertionID = nextId_++;
    const auto& held = assertions_.emplace(assertionID, std::move(locks)).first->second;
    if (lacksDesktopLock(held)) {
        // The desktop's service may be starting beside us: it owns its name before it answers.
        retakeAttemptsLeft_ = kRetakeAttempts;
        retakeTimer_->start();
    }
    return platform::kPowerSuccess;
}

void DBusPowerManagement::takeLocks(Locks& locks) {
    if (!locks.gnomeCookie && isRegistered(session_, kGnomeSessionService)) {
        const auto reply = call(session_, kGnomeSessionService, kGnomeSessionPath,
                                kGnomeSessionService, QStringLiteral("Inhibit"),
                                {applicationId_, 0u, locks.reason, kGnomeInhibitIdleSuspend});
        locks.gnomeCookie = cookieOf(reply);
        locks.gnomeOwner = reply.service();
    }
    if (!locks.powerManagementCookie) {
        for (const auto& service :
             {kPowerManagementInterface, QStringLiteral("org.freedesktop.PowerManagement")}) {
            if (!isRegistered(session_, service)) {
                continue;
            }
            const auto reply =
                call(session_, service, kPowerManagementPath, kPowerManagementInterface,
                     QStringLiteral("Inhibit"), {applicationId_, locks.reason});
            locks.powerManagementCookie = cookieOf(reply);
            if (locks.powerManagementCookie) {
                locks.powerManagementService = service;
                locks.powerManagementOwner = reply.service();
            }
            break;
        }
    }
    if (!locks.hasDesktopLock() && !locks.logindLock.valid()) {
        locks.logindLock = takeLogindLock(locks.reason, locks.logindOwner);
    }
}

UniqueFd DBusPowerManagement::takeLogindLock(const QString& reason, QString& owner) {
    if (!system_.isConnected()) {
        return {};
    }
    const auto reply =
        call(system_, kLogindService, kLogindPath, kLogindManager, QStringLiteral("Inhibit"),
             {QStringLiteral("idle"), applicationId_, reason, QStringLiteral("block")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return {};
    }
    const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().front());
    if (!descriptor.isValid()) {
        return {};
    }
    owner = reply.service();
    // Our own copy, not inherited by the programs we start.
    return UniqueFd(fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0));
}

void DBusPowerManagement::setOnAssertionLost(std::function<void(platform::AssertionID)> onLost) {
    onAssertionLost_ = std::move(onLost);
}

void DBusPowerManagement::watchServices() {
    if (watchers_) {
        return;
    }
    watchers_ = std::make_unique<QObject>();
    retakeTimer_ = new QTimer(watchers_.get());
    retakeTimer_->setSingleShot(true);
    retakeTimer_->setInterval(kRetakeIntervalMs);
    QObject::connect(retakeTimer_, &QTimer::timeout, watchers_.get(), [this] { reconcile(); });
    if (session_.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(watchers_.get());
        watcher->setConnection(session_);
        watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        watcher->setWatchedServices({kGnomeSessionService, kPowerManagementInterface,
                                     QStringLiteral("org.freedesktop.PowerManagement")});
        QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, watchers_.get(),
                         [this](const QString& name, const QString&, const QString& newOwner) {
                             sessionServiceChanged(name, newOwner);
                         });
    }
    if (system_.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(
            kLogindService, system_, QDBusServiceWatcher::WatchForOwnerChange, watchers_.get());
        QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, watchers_.get(),
                         [this](const QString&, const QString&, const QString& newOwner) {
                             logindChanged(newOwner);
                         });
    }
}

void DBusPowerManagement::sessionServiceChanged(const QString& name, const QString& newOwner) {
    for (auto& [id, locks] : assertions_) {
        // A cookie means something only to the connection that gave it.
        if (name == kGnomeSessionService && locks.gnomeCookie && locks.gnomeOwner != newOwner) {
            locks.gnomeCookie.reset();
        }
        if (name == locks.powerManagementService && locks.powerManagementCookie &&
            locks.powerManagementOwner != newOwner) {
            locks.powerManagementCookie.reset();
        }
    }
    retakeAttemptsLeft_ = kRetakeAttempts;
    reconcile();
}

void DBusPowerManagement::reconcile() {
    bool lacking = false;
    for (auto& [id, locks] : assertions_) {
        takeLocks(locks);
        if (locks.hasDesktopLock() && locks.logindLock.valid()) {
            locks.logindLock.reset();  // it only stood in while the desktop had none
        }
        lacking = lacking || lacksDesktopLock(locks);
    }
    dropLost();
    if (lacking && retakeAttemptsLeft_ > 0) {
        --retakeAttemptsLeft_;
        retakeTimer_->start();
    }
}

bool DBusPowerManagement::lacksDesktopLock(const Locks& locks) const {
    if (!locks.gnomeCookie && isRegistered(session_, kGnomeSessionService)) {
        return true;
    }
    return !locks.powerManagementCookie &&
           (isRegistered(session_, kPowerManagementInterface) ||
            isRegistered(session_, QStringLiteral("org.freedesktop.PowerManagement")));
}

void DBusPowerManagement::logindChanged(const QString& newOwner) {
    if (newOwner.isEmpty()) {
        // logind keeps its inhibitors across a restart; a fresh lock is taken once it is back.
        return;
    }
    for (auto& [id, locks] : assertions_) {
        if (!locks.logindLock.valid() || locks.logindOwner == newOwner) {
            continue;
        }
        // The new lock is taken before the old one is closed, so nothing is left unheld between.
        locks.logindLock = takeLogindLock(locks.reason, locks.logindOwner);
    }
    dropLost();
}

void DBusPowerManagement::dropLost() {
    for (auto it = assertions_.begin(); it != assertions_.end();) {
        if (it->second.any()) {
            ++it;
            continue;
        }
        const auto id = it->first;
        it = assertions_.erase(it);
        // Reported after this event, so the receiver may show an alert or call back in.
        QMetaObject::invokeMethod(
            watchers_.get(),
            [this, id] {
                if (onAssertionLost_) {
                    onAssertionLost_(id);
                }
            },
            Qt::QueuedConnection);
    }
}

platform::PowerReturn DBusPowerManagement::releaseAssertion(platform::AssertionID assertionID) {
    const auto it = assertions_.find(assertionID);
    if (it == assertions_.end()) {
        return platform::kPowerError;
    }
    releaseLocks(it->second);
    assertions_.erase(it);
    return platform::kPowerSuccess;
}

const DBusPowerManagement::Locks* DBusPowerManagement::locksOf(
    platform::AssertionID assertionID) const {
    const auto it = assertions_.find(assertionID);
    return it == assertions_.end() ? nullptr : &it->second;
}

void DBusPowerManagement::releaseLocks(Locks& locks) {
    if (locks.gnomeCookie) {
        call(session_, kGnomeSessionService, kGnomeSessionPath, kGnomeSessionService,
             QStringLiteral("Uninhibit"), {*locks.gnomeCookie});
        locks.gnomeCookie.reset();
    }
    if (locks.powerManagementCookie) {
        call(session_, locks.powerManagementService, kPowerManagementPath,
             kPowerManagementInterface, QStringLiteral("UnInhibit"),
             {*locks.powerManagementCookie});
        locks.powerManagementCookie.reset();
    }
    locks.logindLock.reset();
}

platform::PowerReturn DBusPowerManagement::declareUserActivity(std::string_view,
                                                               platform::UserActivityType,
                                                               platform::AssertionID& assertionID) {
    assertionID = 0;  // nothing to give back later
    bool woken = false;
    if (displaySession_ == DisplaySession::x11) {
        woken = wakeX11();
    } else if (displaySession_ == DisplaySession::wayland) {
        woken = wakeMutter();
    }
    if (!woken) {
        woken = simulateScreenSaverActivity();
    }
    return woken ? platform::kPowerSuccess : platform::kPowerError;
}

bool DBusPowerManagement::wakeX11() {
    return x11::setDisplayPower(true);
}

bool DBusPowerManagement::wakeMutter() {
    if (!isRegistered(session_, kMutterService)) {
        return false;
    }
    const auto reply = call(
        session_, kMutterService, kMutterPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Set"),
        {kMutterService, QStringLiteral("PowerSaveMode"), QVariant::fromValue(QDBusVariant(0))});
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool DBusPowerManagement::simulateScreenSaverActivity() {
    if (!isRegistered(session_, kScreenSaverService)) {
        return false;
    }
    for (const auto& path :
         {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")}) {
        const auto reply = call(session_, kScreenSaverService, path, kScreenSaverService,
                                QStringLiteral("SimulateUserActivity"), {});
        if (reply.type() == QDBusMessage::ReplyMessage) {
            return true;
        }
    }
    return false;
}

}  // namespace wakecup::linux_backend
