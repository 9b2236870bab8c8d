// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>

#include <map>
#include <memory>
#include <set>

#include "platform/PowerRegistry.h"

namespace wakecup::linux_backend {

class LidCache;
class LidSignalWatcher;

// The power registry over UPower on the system bus. The root power-management service stands for
// UPower; its lid property is UPower's LidIsClosed, absent when there is no lid or no UPower (the
// lid then reads as open). Its general-interest notification is the clamshell message, sent
// whenever UPower reports a change of the lid, when UPower comes or goes, and after a resume
// (logind's PrepareForSleep(false)), when the lid may have moved unseen. Main thread.
//
// The lid is read from a copy kept current by UPower's signals and asynchronous reads, so no
// read waits on UPower; the message goes out once the copy is up to date. Until UPower's first
// answer the lid reads as open, and a closed lid is reported when that answer arrives.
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

    QDBusConnection bus_;
    std::unique_ptr<LidCache> lid_;
    platform::RegistryHandle nextHandle_ = 1;
    std::set<platform::RegistryHandle> services_;
    std::map<platform::RegistryHandle, std::unique_ptr<LidSignalWatcher>> registrations_;
};

}  // namespace wakecup::linux_backend
