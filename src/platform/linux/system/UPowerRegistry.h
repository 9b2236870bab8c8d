// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>

#include <map>
#include <memory>
#include <set>

#include "platform/PowerRegistry.h"

namespace wakecup::linux_backend {

class LidSignalWatcher;

// The power registry over UPower on the system bus. The root power-management service stands for
// UPower; its lid property is UPower's LidIsClosed, absent when there is no lid or no UPower (the
// lid then reads as open). Its general-interest notification is the clamshell message, sent
// whenever UPower reports a change of the lid, when UPower comes or goes, and after a resume
// (logind's PrepareForSleep(false)), when the lid may have moved unseen. Main thread.
class UPowerRegistry final : public platform::PowerRegistry {
  public:
    static constexpr int kCallTimeoutMs = 2000;

    explicit UPowerRegistry(QDBusConnection systemBus);
    ~UPowerRegistry() override;

    platform::RegistryHandle copyMatchingService(std::string_view className) override;
    std::optional<platform::RegistryValue> createProperty(platform::RegistryHandle service,
                                                          std::string_view key) override;
    void releaseObject(platform::RegistryHandle object) override;
    std::unique_ptr<platform::NotificationPort> createNotificationPort() override;
    platform::RegistryReturn addInterestNotification(
        platform::NotificationPort& port, platform::RegistryHandle service,
        std::string_view interestType, platform::InterestCallback callback,
        platform::RegistryHandle& notification) override;

    // Handles given out and not yet given back.
    std::size_t liveObjectCount() const { return services_.size() + registrations_.size(); }

  private:
    platform::RegistryHandle newHandle();
    std::optional<bool> readLidClosed();

    QDBusConnection bus_;
    platform::RegistryHandle nextHandle_ = 1;
    std::set<platform::RegistryHandle> services_;
    std::map<platform::RegistryHandle, std::unique_ptr<LidSignalWatcher>> registrations_;
};

}  // namespace wakecup::linux_backend
