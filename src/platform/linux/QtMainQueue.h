// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <memory>
#include <set>

#include "platform/MainQueue.h"

namespace wakecup::linux_backend {

// The main queue over the Qt event loop of the thread that created it (the main thread).
class QtMainQueue final : public platform::MainQueue {
  public:
    QtMainQueue();
    ~QtMainQueue() override;

    void async(std::function<void()> work) override;
    std::unique_ptr<platform::Timer> scheduleTimer(platform::Seconds interval,
                                                   std::function<void()> block) override;
    std::unique_ptr<platform::Timer> scheduleTimerAt(platform::Date date,
                                                     std::function<void()> block) override;
    platform::Date now() const override;
    // Checks every wall-clock timer against the clock now, as after a resume from suspend.
    void wallClockMayHaveChanged();

  private:
    // Receives queued work; lives on the main thread.
    std::unique_ptr<QObject> context_;
    class WallClockTimer;
    std::shared_ptr<std::set<WallClockTimer*>> wallClockTimers_;
};

}  // namespace wakecup::linux_backend
