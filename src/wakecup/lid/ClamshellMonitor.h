// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/AliveToken.h"
#include "platform/MainQueue.h"
#include "platform/PowerRegistry.h"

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

// Reads the lid state from the root power-management service and reports each change it is told
// about by the service's clamshell message. Main thread only.
class ClamshellMonitor final : public ClamshellMonitoring {
  public:
    ClamshellMonitor(std::shared_ptr<platform::PowerRegistry> registry,
                     std::shared_ptr<platform::MainQueue> mainQueue);
    ~ClamshellMonitor() override;
    ClamshellMonitor(const ClamshellMonitor&) = delete;
    ClamshellMonitor& operator=(const ClamshellMonitor&) = delete;

    void setOnLidStateChange(std::function<void(bool isClosed)> handler) override;
    // Read from the registry at every call; a missing or non-Boolean property reads as open.
    bool isLidClosed() const override;
    // Does nothing when started. A start that fails gives back what it took and stays stopped.
    void start() override;
    // Gives back every handle; harmless when stopped.
    void stop() override;

    bool isStarted() const { return notifyPort_ != nullptr; }

  private:
    platform::RegistryHandle copyRootDomain() const;
    void handleMessage(std::uint32_t messageType);

    std::shared_ptr<platform::PowerRegistry> registry_;
    std::shared_ptr<platform::MainQueue> mainQueue_;
    std::function<void(bool)> onLidStateChange_;
    platform::RegistryHandle rootDomain_ = 0;
    std::unique_ptr<platform::NotificationPort> notifyPort_;
    platform::RegistryHandle notification_ = 0;
    std::optional<bool> lastKnownState_;
    // Gone with the monitor, so a late registry callback finds nothing to call.
    platform::AliveToken alive_;
};

}  // namespace wakecup
