// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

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
    platform::Date now() const override;

  private:
    // Receives queued work; lives on the main thread.
    std::unique_ptr<QObject> context_;
};

}  // namespace wakecup::linux_backend
