// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Menu.h"
#include "wakecup/SleepState.h"

namespace wakecup {

struct DurationPreset {
    std::string_view title;
    double seconds;
};

// The status item's menu, built from a snapshot of the controller's state at one opening.
class StatusItemMenu {
  public:
    static constexpr std::array<DurationPreset, 8> durationPresets{{
        {"5 min", 300},
        {"15 min", 900},
        {"30 min", 1800},
        {"1 hour", 3600},
        {"2 hours", 7200},
        {"6 hours", 21600},
        {"12 hours", 43200},
        {"24 hours", 86400},
    }};

    // `now` is the moment of the snapshot; the texts do not change while the menu is open.
    StatusItemMenu(SleepState state, std::optional<platform::Date> keepAwakeUntil,
                   bool canCheckForUpdates, platform::Date now);

    // A new menu whose every item targets `target`.
    platform::Menu build(const std::weak_ptr<platform::ActionTarget>& target) const;

    // Shows `mode`'s row under "Cycle through" as one that cannot be chosen here: no checkmark,
    // disabled. The person's choice stays stored for when the mode can be had.
    static void markUnavailable(platform::Menu& menu, SleepState::Mode mode);

    // Puts an item that does what a click does, titled `title`, and a separator at the top.
    static void addClickItem(platform::Menu& menu, std::string title,
                             const std::weak_ptr<platform::ActionTarget>& target);

    // Time from `now` until `until`: "1m" … "59m", then "1h", "1h 1m" …; never zero, never seconds.
    static std::string remainingText(platform::Date until, platform::Date now);
    // The first moment after `now` at which remainingText(until, ·) reads differently; none once
    // it reads "1m" for good.
    static std::optional<platform::Date> nextTextChange(platform::Date until, platform::Date now);

  private:
    std::string statusText() const;
    std::string timerText() const;

    SleepState state_;
    std::optional<platform::Date> keepAwakeUntil_;
    bool canCheckForUpdates_;
    platform::Date now_;
};

}  // namespace wakecup
