// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/AliveToken.h"
#include "platform/LidSensor.h"

namespace wakecup {

// Watches the lid.
class ClamshellMonitoring {
  public:
    virtual ~ClamshellMonitoring() = default;
    // Called on the main thread with whether the lid is now closed, only when that changed.
    virtual void setOnLidStateChange(std::function<void(bool isClosed)> handler) = 0;
    virtual bool isLidClosed() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// Reads the lid from the lid sensor and reports each change the sensor tells it about, once.
// Main thread only.
class ClamshellMonitor final : public ClamshellMonitoring {
  public:
    explicit ClamshellMonitor(std::shared_ptr<platform::LidSensor> sensor);
    ~ClamshellMonitor() override;
    ClamshellMonitor(const ClamshellMonitor&) = delete;
    ClamshellMonitor& operator=(const ClamshellMonitor&) = delete;

    void setOnLidStateChange(std::function<void(bool isClosed)> handler) override;
    // Read from the sensor at every call; a lid that cannot be read reads as open.
    bool isLidClosed() const override;
    // Does nothing when started. A start the sensor refuses leaves the monitor stopped.
    void start() override;
    // Ends the watch; harmless when stopped.
    void stop() override;

    bool isStarted() const { return subscription_ != nullptr; }

  private:
    void handleChange();

    std::shared_ptr<platform::LidSensor> sensor_;
    std::function<void(bool)> onLidStateChange_;
    std::unique_ptr<platform::LidSubscription> subscription_;
    std::optional<bool> lastKnownState_;
    // Gone with the monitor, so a late sensor callback finds nothing to call.
    platform::AliveToken alive_;
};

}  // namespace wakecup
