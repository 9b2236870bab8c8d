// SPDX-License-Identifier: MIT
// Timed keep-awake: the menu's deadline choices, carried out by the auto-off timer.
#include "wakecup/SleepToggleController.h"

namespace wakecup {

void SleepToggleController::keepAwakeFor(platform::Seconds duration) {
    askForKeepAwakeUnderHold();
    auto fire = weaklyDeferred<AutoOffTimer::Arming>(
        [](SleepToggleController& self, AutoOffTimer::Arming arming) {
            if (!self.autoOff_.isCurrent(arming)) {
                return;  // cancelled or replaced while the firing waited behind an alert
            }
            self.autoOffFired();
        });
    autoOff_.arm(platform_.mainQueue->now() + duration,
                 [weak = weak_from_this(), fire](AutoOffTimer::Arming arming) {
                     // Behind an alert the mode ends once it closes; until then the tooltip and
                     // the interfaces say the time is up.
                     if (auto self = weak.lock(); self && self->stepShowedAlert_) {
                         self->refresh();
                     }
                     fire(arming);
                 });
    refresh();
}

void SleepToggleController::keepAwakeIndefinitely() {
    askForKeepAwakeUnderHold();
    autoOff_.cancel();
    refresh();
}

void SleepToggleController::askForKeepAwakeUnderHold() {
    // A hold shows keep-awake as on; choosing how long it lasts asks for it to stay on.
    if (!holds_.empty() && askedMode_ == SleepState::Mode::off) {
        askedMode_ = state_.mode;
    }
}

}  // namespace wakecup
