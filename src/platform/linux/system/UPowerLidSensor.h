// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/LidSensor.h"

namespace wakecup::linux_backend {

class LidCache;

// The lid as UPower on the system bus reports it: LidIsClosed while LidIsPresent, unknown when
// there is no lid or no UPower. Watchers are told whenever UPower reports a change of the lid,
// when UPower comes or goes, and after a resume (logind's PrepareForSleep(false)), when the lid
// may have moved unseen. Main thread.
//
// The lid is read from a copy kept current by UPower's signals and asynchronous reads, so no
// read waits on UPower; watchers are told once the copy is up to date. Until UPower's first
// answer the lid is unknown, and a closed lid is reported when that answer arrives.
class UPowerLidSensor final : public platform::LidSensor {
  public:
    static constexpr int kCallTimeoutMs = 2000;

    explicit UPowerLidSensor(QDBusConnection systemBus);
    ~UPowerLidSensor() override;
    UPowerLidSensor(const UPowerLidSensor&) = delete;
    UPowerLidSensor& operator=(const UPowerLidSensor&) = delete;

    std::optional<bool> isClosed() const override;
    // Null when the bus is not connected.
    std::unique_ptr<platform::LidSubscription> subscribe(std::function<void()> onChange) override;

    // Subscriptions still alive.
    std::size_t watcherCount() const { return watchers_->size(); }

  private:
    using Watchers = std::map<std::uint64_t, std::shared_ptr<const std::function<void()>>>;
    class Subscription;

    void notifyWatchers();

    QDBusConnection bus_;
    std::unique_ptr<LidCache> lid_;
    std::shared_ptr<Watchers> watchers_ = std::make_shared<Watchers>();
    std::uint64_t nextWatcher_ = 1;
};

}  // namespace wakecup::linux_backend
