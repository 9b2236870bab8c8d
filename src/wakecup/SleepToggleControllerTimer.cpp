// Timed keep-awake: a deadline and the one-shot timer that ends keep-awake at it.
#include "wakecup/SleepToggleController.h"

#include <algorithm>

namespace wakecup {

void SleepToggleController::keepAwakeForPreset(const platform::MenuItem* item) {
    if (item == nullptr || !std::holds_alternative<double>(item->representedObject)) {
        return;
    }
    const double seconds = std::get<double>(item->representedObject);
    keepAwakeUntil_ = platform_.mainQueue->now() + platform::Seconds(seconds);
    scheduleAutoOffTimer();
    refresh();
}

void SleepToggleController::keepAwakeIndefinitely() {
    cancelAutoOff();
    refresh();
}

void SleepToggleController::cancelAutoOff() {
    ++autoOffTimerGeneration_;
    autoOffTimer_.reset();
    keepAwakeUntil_.reset();
}

void SleepToggleController::scheduleAutoOffTimer() {
    ++autoOffTimerGeneration_;
    autoOffTimer_.reset();
    if (!keepAwakeUntil_) {
        return;
    }
    const auto interval =
        std::max(platform::Seconds(0), *keepAwakeUntil_ - platform_.mainQueue->now());
    autoOffTimer_ = platform_.mainQueue->scheduleTimer(
        interval,
        weaklyDeferred<>([generation = autoOffTimerGeneration_](SleepToggleController& self) {
            if (generation != self.autoOffTimerGeneration_) {
                return;  // cancelled or replaced while the firing waited behind an alert
            }
            self.state_.mode = SleepState::Mode::off;
            self.applyState();
        }));
}

}  // namespace wakecup
