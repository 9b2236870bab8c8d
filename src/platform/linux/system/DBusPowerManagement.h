// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/IdleSleepLock.h"
#include "platform/UserActivity.h"
#include "platform/posix/SessionType.h"
#include "platform/posix/UniqueFd.h"

namespace wakecup::linux_backend {

using posix::UniqueFd;

// The kind of graphical session, which decides how the displays are woken.
using DisplaySession = posix::SessionType;

// The idle-sleep lock and user activity over D-Bus.
//
// Idle sleep is decided by the desktop, which ignores a same-user logind lock when it suspends on
// idle, so an assertion takes the desktop's own locks: GNOME's session manager (flag 4, idle
// suspend only) and the freedesktop PowerManagement inhibitor (KDE, XFCE). Only when neither is
// taken does it fall back to a logind "idle" block lock. Every one goes back on release; the
// desktops also drop theirs when our bus connection closes.
//
// A lock lives only as long as the service that gave it. The services' owners are watched while
// anything is held: a lock whose giver has left is forgotten (its cookie means nothing to the
// next owner), a service that comes back or starts late is asked again with the same reason,
// logind stands in while no desktop lock is held, and an idle-sleep lock left with none of them
// is reported lost.
//
// Every call is asynchronous, so a service that is slow or stuck never holds up the main thread.
// The idle-sleep lock is granted at once and the services' locks follow as they answer; one that
// ends with none of them and nothing left to ask is reported lost. A cookie that arrives for a
// lock that no longer wants it goes back to the connection that gave it.
class DBusPowerManagement final : public platform::IdleSleepLock, public platform::UserActivity {
  public:
    static constexpr int kCallTimeoutMs = 5000;
    static constexpr unsigned kGnomeInhibitIdleSuspend = 4;
    // A service may own its name a moment before it answers; it is asked again at this interval
    // for a while after it appears.
    static constexpr int kRetakeIntervalMs = 100;
    static constexpr int kRetakeAttempts = 30;

    DBusPowerManagement(QDBusConnection sessionBus, QDBusConnection systemBus,
                        DisplaySession session, const std::string& applicationId = "wakecup");
    ~DBusPowerManagement() override;

    // False only when neither bus is connected.
    bool acquire(const std::string& reason) override;
    void release() override;
    void setOnLost(std::function<void()> onLost) override;
    // Wakes the displays: DPMS on X11, else Mutter's power-save mode on Wayland or the screen
    // saver's simulated activity.
    bool declareUserActivity(std::string_view reason) override;

    // The services' locks behind one idle-sleep lock, each with the unique bus name of the
    // connection that gave it, and the calls on their way.
    struct Locks {
        QString reason;
        std::optional<std::uint32_t> gnomeCookie;
        QString gnomeOwner;
        std::optional<std::uint32_t> powerManagementCookie;
        QString powerManagementService;
        QString powerManagementOwner;
        UniqueFd logindLock;
        QString logindOwner;
        // The ticket of each call on its way, 0 when none; a reply whose ticket is no longer
        // here is stale.
        std::uint64_t gnomeCall = 0;
        std::uint64_t powerManagementCall = 0;
        std::uint64_t logindCall = 0;
        // The service was there at its last answer but gave no lock.
        bool gnomeRefused = false;
        bool powerManagementRefused = false;
        // logind has answered since the services were last asked.
        bool logindAnswered = false;
        bool hasDesktopLock() const { return gnomeCookie || powerManagementCookie; }
        bool any() const { return hasDesktopLock() || logindLock.valid(); }
        bool desktopPending() const { return gnomeCall != 0 || powerManagementCall != 0; }
        bool pending() const { return desktopPending() || logindCall != 0; }
    };
    // For inspection: the locks behind the held idle-sleep lock, or null when none is held.
    const Locks* heldLocks() const;

  private:
    // Each grant of the idle-sleep lock has an id of its own, so that answers and losses that
    // arrive after it was given back (and perhaps taken again) are told apart.
    using LockId = std::uint32_t;

    using ReplyHandler = std::function<void(const QDBusMessage&)>;
    // Sends a call whose reply goes to `onReply` on the main thread, unless this object is gone.
    void send(const QDBusConnection& bus, const QString& service, const QString& path,
              const QString& interface, const QString& method, const QVariantList& arguments,
              ReplyHandler onReply = {});
    // Sends Inhibit to the connection that owns `service` now, asked of the bus first: a reply
    // does not say who sent it (Qt 6.8 leaves its service empty), and a cookie means something
    // only to the connection that gave it. `onReply` gets that unique name with the answer, or
    // an empty name with the bus's error when nobody owns `service`. Nothing is sent when the
    // call `ticket` is no longer the one on its way in `call` by then.
    using OwnerReplyHandler = std::function<void(const QString& owner, const QDBusMessage&)>;
    void inhibitAtOwner(const QDBusConnection& bus, const QString& service, LockId id,
                        std::uint64_t Locks::* call, std::uint64_t ticket, const QString& path,
                        const QString& interface, const QVariantList& arguments,
                        OwnerReplyHandler onReply);
    // Asks for every lock that `locks` lacks and is not already asking for: the desktop's, and
    // logind's once the desktop has answered without one.
    void takeLocks(LockId id, Locks& locks);
    void askGnome(LockId id, Locks& locks);
    void askPowerManagement(LockId id, Locks& locks, const QString& service);
    void askLogind(LockId id, Locks& locks);
    void gnomeAnswered(LockId id, std::uint64_t ticket, const QString& owner,
                       const QDBusMessage& reply);
    void powerManagementAnswered(LockId id, std::uint64_t ticket, const QString& service,
                                 const QString& owner, const QDBusMessage& reply);
    void logindAnswered(LockId id, std::uint64_t ticket, const QString& owner,
                        const QDBusMessage& reply);
    Locks* pendingLocks(LockId id, std::uint64_t Locks::* call, std::uint64_t ticket);
    void watchServices();
    void sessionServiceChanged(const QString& name, const QString& newOwner);
    // Asks again for what each assertion lacks.
    void reconcile();
    // After an answer: logind stands in only while no desktop lock is held, the desktop is asked
    // again shortly while a service that is there has not given its lock, and an assertion with
    // nothing held and nothing asked is lost.
    void settle();
    bool lacksDesktopLock(const Locks& locks) const;
    void logindChanged(const QString& newOwner);
    // Forgets the assertions that hold nothing any more and reports them, after this event.
    void dropLost();
    void releaseLocks(Locks& locks);
    bool wakeX11();
    void wakeMutter();
    void simulateScreenSaverActivity(int pathIndex = 0);

    QDBusConnection session_;
    QDBusConnection system_;
    DisplaySession displaySession_;
    QString applicationId_;
    // The grant in force, while it holds or asks for anything: one entry at most. `current_`
    // outlives its entry when it is lost, until the loss is reported.
    std::map<LockId, Locks> assertions_;
    LockId current_ = 0;
    LockId nextId_ = 1;
    std::uint64_t nextTicket_ = 1;
    std::function<void()> onLost_;
    // Parent of the call watchers, the service watchers and the timer: what is on its way dies
    // with it.
    std::unique_ptr<QObject> context_;
    bool watching_ = false;
    QTimer* retakeTimer_ = nullptr;  // a child of context_
    int retakeAttemptsLeft_ = 0;
};

}  // namespace wakecup::linux_backend
