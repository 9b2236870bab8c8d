// SPDX-License-Identifier: MIT
#include "platform/linux/system/DBusPowerManagement.h"

#include <fcntl.h>

#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <array>
#include <string_view>

#include "platform/linux/Logging.h"
#include "platform/linux/ShownText.h"
#include "platform/linux/x11/X11DisplayPower.h"

namespace wakecup::linux_backend {
namespace {

// Keeps the session from going idle by holding inhibitors over D-Bus, and wakes the display on
// request. Acquiring only starts the calls: GNOME's session manager and the freedesktop power
// manager are asked side by side, and logind stands in when neither gives a lock. Each answer is
// matched to its request by a ticket, stored, and followed by settle(), which decides whether to
// ask logind, try again later or report the assertion lost. Changes of a service's owner feed the
// same path, so locks are taken anew when a service restarts. Nothing here waits for a reply, so
// the event loop must run.
const QString kGnomeSessionService = QStringLiteral("org.gnome.SessionManager");
const QString kGnomeSessionPath = QStringLiteral("/org/gnome/SessionManager");
const QString kPowerManagementPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString kPowerManagementInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
const QString kPowerManagementService = QStringLiteral("org.freedesktop.PowerManagement");
const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kMutterService = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString kMutterPath = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// Only a reply holding exactly one unsigned 32-bit value counts as a cookie. The result is an
// optional so that a cookie of 0 stays distinct from no cookie; errors and replies of another
// shape give nullopt.
std::optional<std::uint32_t> cookieOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.arguments().front().metaType().id() != QMetaType::UInt) {
        return std::nullopt;
    }
    return reply.arguments().front().toUInt();
}

// Nobody owns the name: the service is not there, as opposed to there and refusing or stuck.
bool isAbsent(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ErrorMessage &&
           (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
            reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"));
}

}  // namespace

// context_ owns the timer, the service watchers and the pending calls, and is the receiver of
// their signals, so no handler that captures this runs once it is gone.
DBusPowerManagement::DBusPowerManagement(QDBusConnection sessionBus, QDBusConnection systemBus,
                                         DisplaySession session, const std::string& applicationId)
    : session_(std::move(sessionBus)),
      system_(std::move(systemBus)),
      displaySession_(session),
      applicationId_(QString::fromStdString(applicationId)),
      context_(std::make_unique<QObject>()) {
    retakeTimer_ = new QTimer(context_.get());
    retakeTimer_->setSingleShot(true);
    retakeTimer_->setInterval(kRetakeIntervalMs);
    QObject::connect(retakeTimer_, &QTimer::timeout, context_.get(), [this] { reconcile(); });
}

// Runs while context_ and the bus connections still exist, which releaseLocks() needs to send the
// cookies back. The replies are not awaited.
DBusPowerManagement::~DBusPowerManagement() {
    for (auto& [id, locks] : assertions_) {
        releaseLocks(locks);
    }
}

// Makes one asynchronous call and hands its outcome, reply or error, to onReply from the event
// loop. An empty onReply suits calls whose result changes nothing, such as giving a cookie back; a
// failure is still passed to the log.
void DBusPowerManagement::send(const QDBusConnection& bus, const QString& service,
                               const QString& path, const QString& interface, const QString& method,
                               const QVariantList& arguments, ReplyHandler onReply) {
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // A service that is not running is not started for us.
    message.setAutoStartService(false);
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(message, kCallTimeoutMs), context_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context_.get(),
                     [message, onReply = std::move(onReply)](QDBusPendingCallWatcher* finished) {
                         // We are inside this watcher's own signal, so it may only be deleted once
                         // control is back in the event loop.
                         finished->deleteLater();
                         const auto reply = finished->reply();
                         logDBusFailure(message, reply);
                         if (onReply) {
                             onReply(reply);
                         }
                     });
}

// Asks in two steps: first who owns the service name, then Inhibit at that owner's unique
// connection name. The cookie can so be tied to the very connection that gave it, even if the name
// changes hands between the calls. The member pointer `call` picks the ticket field that tells
// whether this request is still wanted.
void DBusPowerManagement::inhibitAtOwner(const QDBusConnection& bus, const QString& service,
                                         LockId id, std::uint64_t Locks::* call,
                                         std::uint64_t ticket, const QString& path,
                                         const QString& interface, const QVariantList& arguments,
                                         OwnerReplyHandler onReply) {
    send(bus, kBusService, kBusPath, kBusService, QStringLiteral("GetNameOwner"), {service},
         [this, bus, id, call, ticket, path, interface, arguments,
          onReply = std::move(onReply)](const QDBusMessage& owned) mutable {
             const auto it = assertions_.find(id);
             if (it == assertions_.end() || it->second.*call != ticket) {
                 return;  // given back or asked anew meanwhile: nothing to ask for
             }
             if (owned.type() != QDBusMessage::ReplyMessage || owned.arguments().size() != 1) {
                 onReply(QString(), owned);  // NameHasNoOwner when the service is not there
                 return;
             }
             const auto owner = owned.arguments().front().toString();
             send(bus, owner, path, interface, QStringLiteral("Inhibit"), arguments,
                  [owner, onReply = std::move(onReply)](const QDBusMessage& reply) {
                      onReply(owner, reply);
                  });
         });
}

// True means that the locks have been asked for, not that one is held; if none can be had, the
// onLost callback tells later. A second call while an assertion is current changes nothing, and
// its reason is not used. False comes back only when neither bus is connected.
bool DBusPowerManagement::acquire(const std::string& reason) {
    if (current_ != 0) {
        return true;
    }
    if (!session_.isConnected() && !system_.isConnected()) {
        return false;
    }
    // Watching starts before the first call, so that no departure can slip between the two.
    watchServices();
    // 0 stands for nothing held in current_, so it is never given out as an id.
    while (nextId_ == 0 || assertions_.contains(nextId_)) {
        ++nextId_;
    }
    current_ = nextId_++;
    auto& locks = assertions_[current_];
    locks.reason = shownText(reason);
    // The desktop's service may be starting beside us: it owns its name before it answers.
    retakeAttemptsLeft_ = kRetakeAttempts;
    takeLocks(current_, locks);
    return true;
}

// Asks for what is missing and not already on its way, so it can be called again at any time
// without doubling a request. logind is asked at once only when there is neither a desktop lock
// nor a pending desktop call, as without a session bus.
void DBusPowerManagement::takeLocks(LockId id, Locks& locks) {
    // Opens a new round in which settle() may ask logind once more. The flag is set by any answer,
    // a refusal too; without it each refusal would lead settle() straight to the next request.
    locks.logindAnswered = false;
    if (session_.isConnected()) {
        if (!locks.gnomeCookie && locks.gnomeCall == 0) {
            askGnome(id, locks);
        }
        if (!locks.powerManagementCookie && locks.powerManagementCall == 0) {
            askPowerManagement(id, locks, kPowerManagementInterface);
        }
    }
    if (!locks.hasDesktopLock() && !locks.desktopPending() && !locks.logindLock.valid() &&
        locks.logindCall == 0) {
        askLogind(id, locks);
    }
}

void DBusPowerManagement::askGnome(LockId id, Locks& locks) {
    // The ticket is stored before the call goes out, and 0 in this field means that no call is
    // under way. An answer counts only while its ticket is still the one stored.
    const auto ticket = locks.gnomeCall = nextTicket_++;
    inhibitAtOwner(session_, kGnomeSessionService, id, &Locks::gnomeCall, ticket, kGnomeSessionPath,
                   kGnomeSessionService,
                   {applicationId_, 0u, locks.reason, kGnomeInhibitIdleSuspend},
                   [this, id, ticket](const QString& owner, const QDBusMessage& reply) {
                       gnomeAnswered(id, ticket, owner, reply);
                   });
}

// `service` is only the bus name to look up; the object path and the interface are the same under
// both names the power manager may own.
void DBusPowerManagement::askPowerManagement(LockId id, Locks& locks, const QString& service) {
    const auto ticket = locks.powerManagementCall = nextTicket_++;
    inhibitAtOwner(session_, service, id, &Locks::powerManagementCall, ticket, kPowerManagementPath,
                   kPowerManagementInterface, {applicationId_, locks.reason},
                   [this, id, ticket, service](const QString& owner, const QDBusMessage& reply) {
                       powerManagementAnswered(id, ticket, service, owner, reply);
                   });
}

// Without a system bus no ticket is set, so the assertion does not count as waiting for logind and
// dropLost() can give it up.
void DBusPowerManagement::askLogind(LockId id, Locks& locks) {
    if (!system_.isConnected()) {
        return;
    }
    const auto ticket = locks.logindCall = nextTicket_++;
    inhibitAtOwner(system_, kLogindService, id, &Locks::logindCall, ticket, kLogindPath,
                   kLogindManager,
                   {QStringLiteral("idle"), applicationId_, locks.reason, QStringLiteral("block")},
                   [this, id, ticket](const QString& owner, const QDBusMessage& reply) {
                       logindAnswered(id, ticket, owner, reply);
                   });
}

// Claims an answer: when the ticket is still current it is cleared, so the same request cannot be
// claimed twice. If call 5 was dropped and call 6 made since, the answer to 5 gets null and 6
// stays pending.
DBusPowerManagement::Locks* DBusPowerManagement::pendingLocks(LockId id,
                                                              std::uint64_t Locks::* call,
                                                              std::uint64_t ticket) {
    const auto it = assertions_.find(id);
    if (it == assertions_.end() || it->second.*call != ticket) {
        return nullptr;
    }
    it->second.*call = 0;
    return &it->second;
}

void DBusPowerManagement::gnomeAnswered(LockId id, std::uint64_t ticket, const QString& owner,
                                        const QDBusMessage& reply) {
    // The cookie is read before the ticket is checked, because a stale answer may still carry a
    // lock that has to be handed back.
    const auto cookie = cookieOf(reply);
    auto* locks = pendingLocks(id, &Locks::gnomeCall, ticket);
    if (locks == nullptr) {
        if (cookie) {  // released or asked anew meanwhile: the giver gets it back
            send(session_, owner, kGnomeSessionPath, kGnomeSessionService,
                 QStringLiteral("Uninhibit"), {*cookie});
        }
        return;
    }
    locks->gnomeCookie = cookie;
    locks->gnomeOwner = owner;
    // Refused covers errors and timeouts from a service that exists, and settle() retries those.
    // An absent service is not retried by the timer: the service watcher tells when it appears.
    locks->gnomeRefused = !cookie && !isAbsent(reply);
    settle();
}

void DBusPowerManagement::powerManagementAnswered(LockId id, std::uint64_t ticket,
                                                  const QString& service, const QString& owner,
                                                  const QDBusMessage& reply) {
    const auto cookie = cookieOf(reply);
    auto* locks = pendingLocks(id, &Locks::powerManagementCall, ticket);
    if (locks == nullptr) {
        if (cookie) {
            send(session_, owner, kPowerManagementPath, kPowerManagementInterface,
                 QStringLiteral("UnInhibit"), {*cookie});
        }
        return;
    }
    if (!cookie && isAbsent(reply) && service == kPowerManagementInterface) {
        // Older power managers own only the shorter name.
        askPowerManagement(id, *locks, kPowerManagementService);
        // No settle() yet: the second name has just been asked, and that answer will bring us back
        // here with `service` changed, which ends the fallback.
        return;
    }
    locks->powerManagementCookie = cookie;
    locks->powerManagementRefused = !cookie && !isAbsent(reply);
    // The name is kept with the owner because sessionServiceChanged() must know which of the two
    // names this cookie came through.
    if (cookie) {
        locks->powerManagementService = service;
        locks->powerManagementOwner = owner;
    }
    settle();
}

// logind gives a file descriptor instead of a cookie, and its lock lasts as long as a copy of that
// descriptor is open. Releasing therefore needs no call, only closing.
void DBusPowerManagement::logindAnswered(LockId id, std::uint64_t ticket, const QString& owner,
                                         const QDBusMessage& reply) {
    UniqueFd lock;
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
        const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().front());
        if (descriptor.isValid()) {
            // Our own copy, not inherited by the programs we start.
            lock = UniqueFd(fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0));
        }
    }
    auto* locks = pendingLocks(id, &Locks::logindCall, ticket);
    if (locks == nullptr) {
        return;  // a stale lock goes back as it closes here
    }
    locks->logindAnswered = true;
    // A renewal replaces the lock of the logind that left; the old one closes only now.
    locks->logindLock = std::move(lock);
    // When the request failed, the lock and its owner are both empty, and settle() then finds
    // whether anything else still holds the assertion.
    locks->logindOwner = locks->logindLock.valid() ? owner : QString();
    settle();
}

void DBusPowerManagement::setOnLost(std::function<void()> onLost) {
    onLost_ = std::move(onLost);
}

void DBusPowerManagement::watchServices() {
    // The watchers live as long as context_, so a second acquire() must not add another set: each
    // change would then be handled twice.
    if (std::exchange(watching_, true)) {
        return;
    }
    if (session_.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(context_.get());
        watcher->setConnection(session_);
        watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        watcher->setWatchedServices(
            {kGnomeSessionService, kPowerManagementInterface, kPowerManagementService});
        QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, context_.get(),
                         [this](const QString& name, const QString&, const QString& newOwner) {
                             sessionServiceChanged(name, newOwner);
                         });
    }
    if (system_.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(
            kLogindService, system_, QDBusServiceWatcher::WatchForOwnerChange, context_.get());
        QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, context_.get(),
                         [this](const QString&, const QString&, const QString& newOwner) {
                             logindChanged(newOwner);
                         });
    }
}

// Called when a name is taken, given up (newOwner is empty) or passed on. It forgets what the
// former owner gave or was asked for, then lets reconcile() ask the new one.
void DBusPowerManagement::sessionServiceChanged(const QString& name, const QString& newOwner) {
    for (auto& [id, locks] : assertions_) {
        // A cookie means something only to the connection that gave it, and a call on its way
        // went to the owner that left; its late answer is stale.
        if (name == kGnomeSessionService) {
            // If the notice names the owner that gave the cookie, as when it arrives after that
            // owner has already answered us, the cookie is still good and stays.
            if (locks.gnomeCookie && locks.gnomeOwner != newOwner) {
                locks.gnomeCookie.reset();
            }
            locks.gnomeCall = 0;
        }
        if (name == kPowerManagementInterface || name == kPowerManagementService) {
            if (name == locks.powerManagementService && locks.powerManagementCookie &&
                locks.powerManagementOwner != newOwner) {
                locks.powerManagementCookie.reset();
            }
            locks.powerManagementCall = 0;
        }
    }
    // A service that has just appeared may refuse at first, so it gets the full number of
    // attempts.
    retakeAttemptsLeft_ = kRetakeAttempts;
    reconcile();
}

// Run by the retry timer and after a change of session services. Replies come later through the
// event loop, so assertions_ does not change under this loop.
void DBusPowerManagement::reconcile() {
    for (auto& [id, locks] : assertions_) {
        takeLocks(id, locks);
    }
    settle();
}

// The one place that judges the state after an answer or a change. logind must be asked before
// dropLost() runs: the pending call is what keeps an assertion alive after the desktop has refused
// it.
void DBusPowerManagement::settle() {
    bool lacking = false;
    for (auto& [id, locks] : assertions_) {
        if (locks.hasDesktopLock()) {
            locks.logindLock.reset();  // it only stood in while the desktop had none
            // A logind request still on its way becomes stale, and the lock it brings is closed on
            // arrival.
            locks.logindCall = 0;
        } else if (!locks.desktopPending() && !locks.logindLock.valid() && locks.logindCall == 0 &&
                   !locks.logindAnswered) {
            askLogind(id, locks);
        }
        lacking = lacking || lacksDesktopLock(locks);
    }
    dropLost();
    // A running timer is left alone, so several answers in a row neither push the retry back nor
    // use up more than one attempt.
    if (lacking && retakeAttemptsLeft_ > 0 && !retakeTimer_->isActive()) {
        --retakeAttemptsLeft_;
        retakeTimer_->start();
    }
}

// True as soon as one of the two services has refused, even if the other gave its lock, so that
// one is asked again too. A call under way does not count as lacking.
bool DBusPowerManagement::lacksDesktopLock(const Locks& locks) const {
    return (!locks.gnomeCookie && locks.gnomeCall == 0 && locks.gnomeRefused) ||
           (!locks.powerManagementCookie && locks.powerManagementCall == 0 &&
            locks.powerManagementRefused);
}

void DBusPowerManagement::logindChanged(const QString& newOwner) {
    if (newOwner.isEmpty()) {
        // logind keeps its inhibitors across a restart; a fresh lock is taken once it is back.
        return;
    }
    for (auto& [id, locks] : assertions_) {
        // Only a lock from another logind instance is renewed. With the same owner as before, the
        // lock we hold is still its own.
        if (!locks.logindLock.valid() || locks.logindOwner == newOwner) {
            continue;
        }
        // The old lock is kept until the new one is in, so nothing is left unheld between.
        askLogind(id, locks);
    }
}

// Removes the assertions that hold nothing and wait for nothing, and queues a report for each. The
// id is copied first, since erasing the entry ends its life.
void DBusPowerManagement::dropLost() {
    for (auto it = assertions_.begin(); it != assertions_.end();) {
        if (it->second.any() || it->second.pending()) {
            ++it;
            continue;
        }
        const auto id = it->first;
        it = assertions_.erase(it);
        // Reported after this event, so the receiver may show an alert or call back in.
        QMetaObject::invokeMethod(
            context_.get(),
            [this, id] {
                // Not when it was given back (and perhaps taken anew) meanwhile.
                if (id != current_) {
                    return;
                }
                // Cleared before the callback, so that an acquire() from inside it starts afresh
                // instead of finding the lost assertion current.
                current_ = 0;
                if (onLost_) {
                    onLost_();
                }
            },
            Qt::QueuedConnection);
    }
}

// Harmless with nothing held: current_ is then 0, which is no assertion's id, and the lookup finds
// nothing.
void DBusPowerManagement::release() {
    const auto it = assertions_.find(current_);
    current_ = 0;
    if (it == assertions_.end()) {
        return;  // already lost; its report is on its way and finds nothing held
    }
    releaseLocks(it->second);
    // Calls still on their way become stale: what they bring goes back (see the answers).
    assertions_.erase(it);
}

// Null when nothing is held or the assertion was lost. A result that is not null may still have
// all its calls on their way.
const DBusPowerManagement::Locks* DBusPowerManagement::heldLocks() const {
    const auto it = assertions_.find(current_);
    return it == assertions_.end() ? nullptr : &it->second;
}

// Each cookie is cleared once sent, so a second call gives nothing back twice. The tickets are not
// touched: the caller makes pending answers stale by dropping the entry.
void DBusPowerManagement::releaseLocks(Locks& locks) {
    // To the connection that gave each cookie: a new owner of the name never gave it.
    if (locks.gnomeCookie) {
        send(session_, locks.gnomeOwner, kGnomeSessionPath, kGnomeSessionService,
             QStringLiteral("Uninhibit"), {*locks.gnomeCookie});
        locks.gnomeCookie.reset();
    }
    if (locks.powerManagementCookie) {
        send(session_, locks.powerManagementOwner, kPowerManagementPath, kPowerManagementInterface,
             QStringLiteral("UnInhibit"), {*locks.powerManagementCookie});
        locks.powerManagementCookie.reset();
    }
    locks.logindLock.reset();
}

// True says that the display was switched on through X11 or that a request was sent, not that the
// request worked. On X11 the screen saver is told only when the direct way fails.
bool DBusPowerManagement::declareUserActivity(std::string_view) {
    if (displaySession_ == DisplaySession::x11 && wakeX11()) {
        return true;
    }
    if (!session_.isConnected()) {
        return false;
    }
    // Sent without waiting; the screen saver is told when Mutter cannot be.
    if (displaySession_ == DisplaySession::wayland) {
        wakeMutter();
    } else {
        simulateScreenSaverActivity();
    }
    return true;
}

bool DBusPowerManagement::wakeX11() {
    return x11::setDisplayPower(true);
}

void DBusPowerManagement::wakeMutter() {
    // The Set method of the properties interface takes its value as a D-Bus variant, hence the
    // QDBusVariant inside the QVariant. Any error, an absent Mutter included, falls back to the
    // screen saver.
    send(session_, kMutterService, kMutterPath, QStringLiteral("org.freedesktop.DBus.Properties"),
         QStringLiteral("Set"),
         {kMutterService, QStringLiteral("PowerSaveMode"), QVariant::fromValue(QDBusVariant(0))},
         [this](const QDBusMessage& reply) {
             if (reply.type() != QDBusMessage::ReplyMessage) {
                 simulateScreenSaverActivity();
             }
         });
}

// Tries the object paths in turn, starting at pathIndex. The next path is tried only after an
// error from a service that is there; when the service is absent, another path on it cannot help.
// After index 1 fails, 2 is not below the size of 2 and the attempts end.
void DBusPowerManagement::simulateScreenSaverActivity(int pathIndex) {
    static const std::array paths{QStringLiteral("/org/freedesktop/ScreenSaver"),
                                  QStringLiteral("/ScreenSaver")};
    send(session_, kScreenSaverService, paths.at(static_cast<std::size_t>(pathIndex)),
         kScreenSaverService, QStringLiteral("SimulateUserActivity"), {},
         [this, pathIndex](const QDBusMessage& reply) {
             if (reply.type() != QDBusMessage::ReplyMessage && !isAbsent(reply) &&
                 pathIndex + 1 < static_cast<int>(paths.size())) {
                 simulateScreenSaverActivity(pathIndex + 1);
             }
         });
}

}  // namespace wakecup::linux_backend
