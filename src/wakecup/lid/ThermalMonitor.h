// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/AliveToken.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/ThermalState.h"

namespace wakecup {

// Reports serious or critical thermal states.
class ThermalMonitoring {
  public:
    virtual ~ThermalMonitoring() = default;
    // Called on the main thread at start() and at each thermal change, when overheating.
    virtual void setOnOverheat(std::function<void()> handler) = 0;
    virtual bool isOverheating() const = 0;
    // Subscribes to thermal changes and evaluates the current state at once.
    virtual void start() = 0;
    virtual void stop() = 0;
    // Whether changes matter to the owner now (true until said otherwise). While they do not,
    // nothing wakes up to look for them; isOverheating() still reads the current state.
    virtual void setWatching(bool watching) = 0;
};

// Calls onOverheat whenever the thermal state is found serious or critical: at start() and after
// every thermal-change notification, with no memory of earlier states. Main thread only.
class ThermalMonitor final : public ThermalMonitoring {
  public:
    using StateProvider = std::function<platform::ThermalState()>;

    ThermalMonitor(StateProvider stateProvider,
                   std::shared_ptr<platform::NotificationCenter> notificationCenter,
                   std::shared_ptr<platform::MainQueue> mainQueue);
    // Reads the state from the platform's source.
    ThermalMonitor(std::shared_ptr<platform::ThermalStateSource> source,
                   std::shared_ptr<platform::NotificationCenter> notificationCenter,
                   std::shared_ptr<platform::MainQueue> mainQueue);
    ~ThermalMonitor() override;
    ThermalMonitor(const ThermalMonitor&) = delete;
    ThermalMonitor& operator=(const ThermalMonitor&) = delete;

    void setOnOverheat(std::function<void()> handler) override;
    // Asks the provider once.
    bool isOverheating() const override;
    void start() override;
    // No call of onOverheat follows, not even for a notification already on its way.
    void stop() override;
    // Lets the source stop looking for changes while they do not matter or the monitor is
    // stopped.
    void setWatching(bool watching) override;

  private:
    void evaluate();
    void thermalStateChanged(platform::AliveToken::Watch observation);
    void updateSourceWatching();

    StateProvider stateProvider_;
    // Absent when the monitor was built with a provider of its own.
    std::shared_ptr<platform::ThermalStateSource> source_;
    bool watching_ = true;
    std::shared_ptr<platform::NotificationCenter> notificationCenter_;
    std::shared_ptr<platform::MainQueue> mainQueue_;
    std::function<void()> onOverheat_;
    // Present while observing; work carried to the main queue refers to it weakly.
    std::optional<platform::AliveToken> observation_;
};

}  // namespace wakecup
