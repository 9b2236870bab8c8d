// SPDX-License-Identifier: MIT
#include "wakecup/AutoOffTimer.h"

#include <algorithm>

namespace wakecup {

AutoOffTimer::AutoOffTimer(std::shared_ptr<platform::MainQueue> mainQueue)
    : mainQueue_(std::move(mainQueue)) {}

void AutoOffTimer::arm(platform::Date deadline, std::function<void(Arming)> onDeadline) {
    const Arming arming = ++arming_;
    timer_.reset();
    deadline_ = deadline;
    const auto interval = std::max(platform::Seconds(0), deadline - mainQueue_->now());
    timer_ = mainQueue_->scheduleTimer(
        interval, [arming, onDeadline = std::move(onDeadline)] { onDeadline(arming); });
}

void AutoOffTimer::cancel() {
    ++arming_;
    timer_.reset();
    deadline_.reset();
}

}  // namespace wakecup
