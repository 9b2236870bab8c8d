// SPDX-License-Identifier: MIT
// Timed keep-awake: the menu's deadline choices, carried out by the auto-off timer.
#include "wakecup/SleepToggleController.h"

namespace wakecup {

void SleepToggleController::keepAwakeForPreset(const platform::MenuItem* item) {
    if (item == nullptr || !std::holds_alternative<double>(item->representedObject)) {
        return;
    }
    const double seconds = std::get<double>(item->representedObject);
    autoOff_.arm(platform_.mainQueue->now() + platform::Seconds(seconds),
                 weaklyDeferred<AutoOffTimer::Arming>([](SleepToggleController& self,
                                                         AutoOffTimer::Arming arming) {
                     if (!self.autoOff_.isCurrent(arming)) {
                         return;  // cancelled or replaced while the firing waited behind an alert
                     }
                     self.state_.mode = SleepState::Mode::off;
                     self.applyState();
                 }));
    refresh();
}

void SleepToggleController::keepAwakeIndefinitely() {
    autoOff_.cancel();
    refresh();
}

}  // namespace wakecup
