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
    autoOffTimer_.reset();
    keepAwakeUntil_.reset();
}

void SleepToggleController::scheduleAutoOffTimer() {
    autoOffTimer_.reset();
    if (!keepAwakeUntil_) {
        return;
    }
    const auto interval =
        std::max(platform::Seconds(0), *keepAwakeUntil_ - platform_.mainQueue->now());
    autoOffTimer_ =
        platform_.mainQueue->scheduleTimer(interval, weakly<>([](SleepToggleController& self) {
                                               self.state_.mode = SleepState::Mode::off;
                                               self.applyState();
                                           }));
}

}  // namespace wakecup
