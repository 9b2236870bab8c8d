// SPDX-License-Identifier: MIT
#include "wakecup/icon/StatusIconModel.h"

#include <algorithm>

namespace wakecup {

// Translates the sleep mode into target values for the icon and works out the tilt and delay that
// go with them. Each update handles the fill before the steam, because the steam's delay depends
// on when the fill animation ends, and the choice of tilt depends on the steam's old value.
// Targets change at once here; only the timing of the motion is kept.
StatusIconModel::StatusIconModel(std::function<platform::Date()> clock)
    : clock_(std::move(clock)) {}

template <typename T>
void StatusIconModel::publish(T& field, T value, Property property) {
    // Copy: an observer may add or remove observers.
    auto observers = observers_;
    for (auto& [token, observer] : observers) {
        observer(property);
    }
    field = value;
}

void StatusIconModel::update(SleepState::Mode mode, bool isLidSleepActive, bool hasTimer) {
    const double targetFill = mode != SleepState::Mode::off ? 1 : 0;
    const double targetSteam = mode == SleepState::Mode::keepAwakeClosedLid ? 1 : 0;
    const platform::Date now = clock_();

    if (targetFill != fillProgress_) {
        publish(showsPour_, targetFill == 1, Property::showsPour);
        // `steamProgress_` still holds the state before this update, so going from closed-lid mode
        // to off picks the steep tilt.
        pourTilt_ =
            (targetFill == 0 && steamProgress_ == 1) ? kEmptyingSteamingPourTilt : kDefaultPourTilt;
        fillAnimationEnds_ = now + platform::Seconds(kFillDuration);
        publish(fillProgress_, targetFill, Property::fillProgress);
    }
    if (targetSteam != steamProgress_) {
        // Turning on from off straight into closed-lid mode waits 0.467 + 0.133 = 0.6 s. If the
        // fill ended long ago the sum is negative and the steam starts at once. Sinking never
        // waits.
        steamDelay_ = targetSteam == 1
                          ? std::max(0.0, (fillAnimationEnds_ - now).count() + kSteamPause)
                          : 0.0;
        publish(steamProgress_, targetSteam, Property::steamProgress);
    }
    // These two are published on every update, so observers are notified even when nothing
    // changes.
    publish(isLidSleepActive_, isLidSleepActive, Property::isLidSleepActive);
    publish(showsTimer_, hasTimer && mode != SleepState::Mode::off, Property::showsTimer);
}

StatusIconModel::ObserverToken StatusIconModel::addObserver(Observer observer) {
    observers_.emplace_back(nextToken_, std::move(observer));
    return nextToken_++;
}

void StatusIconModel::removeObserver(ObserverToken token) {
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

}  // namespace wakecup
