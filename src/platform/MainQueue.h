// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

#include "platform/Clock.h"

namespace wakecup::platform {

// A one-shot timer on the main thread. Destroying it invalidates it.
class Timer {
  public:
    virtual ~Timer() = default;
    // The block will not run after this returns. Harmless when already fired or invalidated.
    virtual void invalidate() = 0;
    // True until the timer fired or was invalidated.
    virtual bool isValid() const = 0;
};

// The main thread's queue, its one-shot timers and its clock.
class MainQueue {
  public:
    virtual ~MainQueue() = default;
    // Runs `work` on the main thread later, in submission order. Callable from any thread.
    virtual void async(std::function<void()> work) = 0;
    // Main thread only. Runs `block` once on the main thread after `interval` (at once if <= 0),
    // unless the returned timer is invalidated or destroyed first.
    virtual std::unique_ptr<Timer> scheduleTimer(Seconds interval, std::function<void()> block) = 0;
    // Main thread only. Runs `block` once on the main thread when the wall clock reaches `date`
    // (at once if it has), whatever the length, following clock changes and suspends. It may run
    // late or, after the clock was set back, early: callers compare now() with their date.
    virtual std::unique_ptr<Timer> scheduleTimerAt(Date date, std::function<void()> block) = 0;
    // The current wall-clock date.
    virtual Date now() const = 0;
};

}  // namespace wakecup::platform
