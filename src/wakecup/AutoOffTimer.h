// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Clock.h"
#include "platform/MainQueue.h"

namespace wakecup {

// The deadline of a timed keep-awake and the one-shot timer that ends keep-awake at it.
// Main thread only.
class AutoOffTimer {
  public:
    // Names one arming of the timer.
    using Arming = std::uint64_t;

    explicit AutoOffTimer(std::shared_ptr<platform::MainQueue> mainQueue);
    AutoOffTimer(const AutoOffTimer&) = delete;
    AutoOffTimer& operator=(const AutoOffTimer&) = delete;

    // Sets the deadline and arms the timer for it (at once when it has passed). When the wall
    // clock reaches the deadline, however long away and across suspends and clock changes, the
    // timer calls `onDeadline` with this arming.
    void arm(platform::Date deadline, std::function<void(Arming)> onDeadline);
    // Forgets the deadline and disarms the timer.
    void cancel();
    // Whether a firing of `arming` still stands. A firing that was held back is dropped once it
    // has been overtaken by a cancel or a new deadline.
    bool isCurrent(Arming arming) const { return arming == arming_; }

    const std::optional<platform::Date>& deadline() const { return deadline_; }
    // True from arm() until cancel(), also after the firing.
    bool isArmed() const { return timer_ != nullptr; }

  private:
    void schedule(Arming arming, platform::Date deadline);

    std::shared_ptr<platform::MainQueue> mainQueue_;
    std::function<void(Arming)> onDeadline_;
    std::optional<platform::Date> deadline_;
    std::unique_ptr<platform::Timer> timer_;
    Arming arming_ = 0;
};

}  // namespace wakecup
