// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/Clock.h"
#include "wakecup/SleepState.h"

namespace wakecup {

// The icon's animation state: target values and the timing of the next animation. The controller
// updates it; the icon view observes it. Main thread only.
class StatusIconModel {
  public:
    // The published properties, named in change notifications.
    enum class Property { fillProgress, steamProgress, showsPour, isLidSleepActive, showsTimer };
    using Observer = std::function<void(Property)>;
    using ObserverToken = std::size_t;

    static constexpr double kDefaultPourTilt = -10.1015;
    static constexpr double kEmptyingSteamingPourTilt = -45;
    // Length of the fill animation, and the pause between it and the steam.
    static constexpr double kFillDuration = 0.7 / 1.5;
    static constexpr double kSteamPause = 0.2 / 1.5;

    explicit StatusIconModel(std::function<platform::Date()> clock);

    void update(SleepState::Mode mode, bool isLidSleepActive, bool hasTimer);

    double fillProgress() const { return fillProgress_; }
    double steamProgress() const { return steamProgress_; }
    bool showsPour() const { return showsPour_; }
    bool isLidSleepActive() const { return isLidSleepActive_; }
    bool showsTimer() const { return showsTimer_; }
    double steamDelay() const { return steamDelay_; }
    double pourTilt() const { return pourTilt_; }

    // Observers are told just before every assignment of a published property, also when the
    // value does not change; the new value is readable once update() returns.
    ObserverToken addObserver(Observer observer);
    void removeObserver(ObserverToken token);

  private:
    template <typename T>
    void publish(T& field, T value, Property property);

    std::function<platform::Date()> clock_;
    double fillProgress_ = 0;
    double steamProgress_ = 0;
    bool showsPour_ = false;
    bool isLidSleepActive_ = false;
    bool showsTimer_ = false;
    double steamDelay_ = 0;
    double pourTilt_ = kDefaultPourTilt;
    platform::Date fillAnimationEnds_ = platform::Date::min();  // the distant past
    std::vector<std::pair<ObserverToken, Observer>> observers_;
    ObserverToken nextToken_ = 0;
};

}  // namespace wakecup
