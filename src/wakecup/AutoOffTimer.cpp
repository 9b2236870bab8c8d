// SPDX-License-Identifier: MIT
#include "wakecup/AutoOffTimer.h"

#include <algorithm>

namespace wakecup {

AutoOffTimer::AutoOffTimer(std::shared_ptr<platform::MainQueue> mainQueue)
    : mainQueue_(std::move(mainQueue)) {}

void AutoOffTimer::arm(platform::Date deadline, std::function<void(Arming)> onDeadline) {
    const Arming arming = ++arming_;
    deadline_ = deadline;
    onDeadline_ = std::move(onDeadline);
    schedule(arming, deadline);
}

void AutoOffTimer::schedule(Arming arming, platform::Date deadline) {
    timer_.reset();
    // On the wall clock, so that a suspend or a clock change moves nothing; the timer itself
    // can run early after the clock was set back, so each firing checks the date.
    timer_ = mainQueue_->scheduleTimerAt(deadline, [this, arming] {
        if (arming != arming_ || !deadline_) {
            return;
        }
        if (mainQueue_->now() < *deadline_) {
            schedule(arming, *deadline_);
            return;
        }
        auto onDeadline = onDeadline_;  // may re-arm or cancel this timer
        onDeadline(arming);
    });
}

void AutoOffTimer::cancel() {
    ++arming_;
    timer_.reset();
    deadline_.reset();
    onDeadline_ = nullptr;
}

}  // namespace wakecup
