// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/MainQueue.h"

namespace wakecup::testing {

// A main queue driven by the test: a virtual clock that only moves when told, timers that fire
// when the clock passes their date, and work submitted from any thread that runs when the test
// drains the queue. Everything runs on the test's thread.
class ManualMainQueue final : public platform::MainQueue,
                              public std::enable_shared_from_this<ManualMainQueue> {
  public:
    // An arbitrary fixed date, far from the clock's epoch.
    static platform::Date startDate() { return platform::Date(platform::Seconds(1'800'000'000.0)); }

    void async(std::function<void()> work) override;
    std::unique_ptr<platform::Timer> scheduleTimer(platform::Seconds interval,
                                                   std::function<void()> block) override;
    std::unique_ptr<platform::Timer> scheduleTimerAt(platform::Date date,
                                                     std::function<void()> block) override;
    platform::Date now() const override { return now_; }

    // Runs submitted work until none is left (work may submit more). Returns how many ran.
    int runPending();
    // Moves the clock forward by `interval`, firing due timers in date order (each at its own
    // date) and running submitted work in between.
    void advance(platform::Seconds interval);
    void advance(double seconds) { advance(platform::Seconds(seconds)); }
    // Sets the wall clock by `offset` (either way) with the monotonic clock standing still, as a
    // suspend or a clock change does; wall-clock timers that are due fire.
    void jumpWallClock(platform::Seconds offset);
    // Waits (real time, bounded) until work arrives from another thread, then runs it. Returns
    // false if nothing arrived within `limit`.
    bool waitForWork(std::chrono::milliseconds limit = std::chrono::seconds(20));

    std::size_t pendingTimerCount() const;

  private:
    struct PendingTimer {
        platform::Date fireDate;  // on the wall clock or the monotonic one
        bool wallClock = false;
        std::function<void()> block;
    };
    class ManualTimer;

    platform::Date now_ = startDate();
    platform::Date monotonic_ = startDate();
    void fireDueWallClockTimers();
    std::map<unsigned long long, PendingTimer> timers_;  // by id
    unsigned long long nextTimerId_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> work_;
};

}  // namespace wakecup::testing
