// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/PowerManagement.h"
#include "platform/posix/SessionType.h"
#include "platform/posix/UniqueFd.h"

namespace wakecup::linux_backend {

using posix::UniqueFd;

// The kind of graphical session, which decides how the displays are woken.
using DisplaySession = posix::SessionType;

// Idle-sleep locks and user activity over D-Bus.
//
// Idle sleep is decided by the desktop, which ignores a same-user logind lock when it suspends on
// idle, so an assertion takes the desktop's own locks: GNOME's session manager (flag 4, idle
// suspend only) and the freedesktop PowerManagement inhibitor (KDE, XFCE). Only when neither is
// taken does it fall back to a logind "idle" block lock. Every lock goes back on release; the
// desktops also drop theirs when our bus connection closes.
//
// A lock lives only as long as the service that gave it. The services' owners are watched while
// anything is held: a lock whose giver has left is forgotten (its cookie means nothing to the
// next owner), a service that comes back or starts late is asked again with the same reason,
// logind stands in while no desktop lock is held, and an assertion left with no lock at all is
// reported lost.
class DBusPowerManagement final : public platform::PowerManagement {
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

    platform::PowerReturn createAssertion(std::string_view type, std::uint32_t level,
                                          std::string_view name,
                                          platform::AssertionID& assertionID) override;
    platform::PowerReturn releaseAssertion(platform::AssertionID assertionID) override;
    void setOnAssertionLost(std::function<void(platform::AssertionID)> onLost) override;
    platform::PowerReturn declareUserActivity(std::string_view name,
                                              platform::UserActivityType type,
                                              platform::AssertionID& assertionID) override;

    // The locks one assertion holds, each with the unique bus name of the connection that gave
    // it.
    struct Locks {
        QString reason;
        std::optional<std::uint32_t> gnomeCookie;
        QString gnomeOwner;
        std::optional<std::uint32_t> powerManagementCookie;
        QString powerManagementService;
        QString powerManagementOwner;
        UniqueFd logindLock;
        QString logindOwner;
        bool hasDesktopLock() const { return gnomeCookie || powerManagementCookie; }
        bool any() const { return hasDesktopLock() || logindLock.valid(); }
    };
    // For inspection: the locks of a held assertion, or null.
    const Locks* locksOf(platform::AssertionID assertionID) const;

  private:
    // Takes every desktop lock that `locks` lacks from the services there now, and logind's
    // when no desktop lock is held.
    void takeLocks(Locks& locks);
    UniqueFd takeLogindLock(const QString& reason, QString& owner);
    void watchServices();
    void sessionServiceChanged(const QString& name, const QString& newOwner);
    // Takes what each assertion lacks, drops logind's stand-in lock where a desktop lock is back,
    // and asks again later while a desktop service that is there has not given its lock.
    void reconcile();
    bool lacksDesktopLock(const Locks& locks) const;
    void logindChanged(const QString& newOwner);
    // Forgets the assertions that hold nothing any more and reports them, after this event.
    void dropLost();
    void releaseLocks(Locks& locks);
    bool wakeX11();
    bool wakeMutter();
    bool simulateScreenSaverActivity();

    QDBusConnection session_;
    QDBusConnection system_;
    DisplaySession displaySession_;
    QString applicationId_;
    std::map<platform::AssertionID, Locks> assertions_;
    platform::AssertionID nextId_ = 1;
    std::function<void(platform::AssertionID)> onAssertionLost_;
    // Parent of the service watchers; queued reports die with it.
    std::unique_ptr<QObject> watchers_;
    QTimer* retakeTimer_ = nullptr;  // a child of watchers_
    int retakeAttemptsLeft_ = 0;
};

}  // namespace wakecup::linux_backend
