#pragma once

#include <QDBusConnection>

#include <map>
#include <optional>
#include <string>

#include "platform/PowerManagement.h"
#include "platform/linux/system/UniqueFd.h"

namespace wakecup::linux_backend {

// The kind of graphical session, which decides how the displays are woken.
enum class DisplaySession { x11, wayland, other };

// The session kind from the environment of a desktop session.
DisplaySession displaySessionFromEnvironment();

// Idle-sleep locks and user activity over D-Bus.
//
// Idle sleep is decided by the desktop, which ignores a same-user logind lock when it suspends on
// idle, so an assertion takes the desktop's own locks: GNOME's session manager (flag 4, idle
// suspend only) and the freedesktop PowerManagement inhibitor (KDE, XFCE). Only when neither is
// taken does it fall back to a logind "idle" block lock. Every lock goes back on release; the
// desktops also drop theirs when our bus connection closes.
class DBusPowerManagement final : public platform::PowerManagement {
  public:
    static constexpr int kCallTimeoutMs = 5000;
    static constexpr unsigned kGnomeInhibitIdleSuspend = 4;

    DBusPowerManagement(QDBusConnection sessionBus, QDBusConnection systemBus,
                        DisplaySession session, std::string applicationId = "wakecup");
    ~DBusPowerManagement() override;

    platform::PowerReturn createAssertion(std::string_view type, std::uint32_t level,
                                          std::string_view name,
                                          platform::AssertionID& assertionID) override;
    platform::PowerReturn releaseAssertion(platform::AssertionID assertionID) override;
    platform::PowerReturn declareUserActivity(std::string_view name,
                                              platform::UserActivityType type,
                                              platform::AssertionID& assertionID) override;

    // The locks one assertion holds.
    struct Locks {
        std::optional<std::uint32_t> gnomeCookie;
        std::optional<std::uint32_t> powerManagementCookie;
        QString powerManagementService;
        UniqueFd logindLock;
        bool any() const { return gnomeCookie || powerManagementCookie || logindLock.valid(); }
    };
    // For inspection: the locks of a held assertion, or null.
    const Locks* locksOf(platform::AssertionID assertionID) const;

  private:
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
};

}  // namespace wakecup::linux_backend
