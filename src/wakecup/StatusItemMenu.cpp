// SPDX-License-Identifier: MIT
#include "wakecup/StatusItemMenu.h"

#include <algorithm>
#include <cmath>

#include "wakecup/Selectors.h"

namespace wakecup {

using platform::MenuItem;
using Mode = SleepState::Mode;

namespace {
constexpr std::string_view kEmDashSeparator = " \u2014 ";
}

// Dropping a deadline at or before `now` here lets the other methods treat a set `keepAwakeUntil_`
// as time still left, so none of them compares it with the clock again.
StatusItemMenu::StatusItemMenu(SleepState state, std::optional<platform::Date> keepAwakeUntil,
                               bool canCheckForUpdates, platform::Date now)
    : state_(state),
      // A deadline that has passed (its firing still on the way) no longer stands.
      keepAwakeUntil_(keepAwakeUntil && *keepAwakeUntil > now ? keepAwakeUntil : std::nullopt),
      canCheckForUpdates_(canCheckForUpdates),
      now_(now) {}

// Rounds to whole seconds first, then cuts down to whole minutes: 119.5 s left becomes 120 and
// reads "2m", while 119.4 s becomes 119 and reads "1m". nextTextChange relies on this exact
// rounding, so change the two together.
std::string StatusItemMenu::remainingText(platform::Date until, platform::Date now) {
    // std::round rounds halves away from zero.
    const double rounded = std::round((until - now).count());
    // Converting a double that long long cannot hold is undefined, so the value is clamped before
    // the cast. An infinite or NaN difference counts as 0 and reads "1m".
    const long long t =
        std::isfinite(rounded) ? static_cast<long long>(std::clamp(rounded, -1e15, 1e15)) : 0;
    const long long s = std::max(t, 0LL);
    const long long hours = s / 3600;
    const long long minutes = (s % 3600) / 60;
    if (t < 3600) {
        return std::to_string(std::max(minutes, 1LL)) + "m";
    }
    // A remainder of less than a full minute is left out: 3659 s reads "1h", 3660 s reads "1h 1m".
    if (s % 3600 < 60) {
        return std::to_string(hours) + "h";
    }
    return std::to_string(hours) + "h " + std::to_string(minutes) + "m";
}

std::optional<platform::Date> StatusItemMenu::nextTextChange(platform::Date until,
                                                             platform::Date now) {
    // The text changes where the rounded seconds left cross a multiple of 60, that is where the
    // exact seconds left fall below 60k - 0.5; below 120 it stays "1m".
    const double left = (until - now).count();
    if (!std::isfinite(left) || left <= 119.5) {
        return std::nullopt;
    }
    // Picks the largest k whose boundary, 60k - 0.5, is strictly below the time left, so the
    // result is later than `now`. With 300 s left, 300.5 / 60 rounds up to 6 and k is 5: "5m"
    // gives way to "4m" once less than 299.5 s are left.
    const double k = std::ceil((left + 0.5) / 60) - 1;
    if (k < 2) {
        return std::nullopt;
    }
    // At this very moment the old text still reads, since 299.5 rounds up to 300. A caller that
    // wants the new text must read it slightly later, as scheduleTimeLeftUpdate does.
    return until - platform::Seconds(60 * k - 0.5);
}

std::string StatusItemMenu::statusText() const {
    if (state_.mode == Mode::off) {
        return "Sleeping normally";
    }
    // Names the mode alone; whether lid-close sleep is already prevented does not show here.
    std::string text = state_.mode == Mode::keepAwake ? "Keep Awake" : "Keep Awake (closed lid)";
    if (keepAwakeUntil_) {
        text += kEmDashSeparator;
        text += remainingText(*keepAwakeUntil_, now_) + " left";
    }
    return text;
}

std::string StatusItemMenu::timerText() const {
    if (!keepAwakeUntil_) {
        return "Timer";
    }
    return "Timer" + std::string(kEmDashSeparator) + remainingText(*keepAwakeUntil_, now_) +
           " left";
}

// Edits a menu that build() has already filled, so it must run after it. The action is compared as
// well as the value because the preset rows also carry a represented object, their seconds.
void StatusItemMenu::markUnavailable(platform::Menu& menu, Mode mode) {
    const platform::RepresentedObject raw = SleepState::rawValue(mode);
    for (auto& item : menu.items) {
        if (item.action == selectors::kToggleModeAvailability && item.representedObject == raw) {
            item.isOn = false;
            item.isEnabled = false;
        }
    }
}

// Sets the target on its own two items, because build() has already given out targets by the time
// this runs.
void StatusItemMenu::addClickItem(platform::Menu& menu, std::string title,
                                  const std::weak_ptr<platform::ActionTarget>& target) {
    MenuItem click{.title = std::move(title), .action = selectors::kCycleMode};
    click.target = target;
    MenuItem separator = MenuItem::separator();
    separator.target = target;
    menu.items.insert(menu.items.begin(), {std::move(click), std::move(separator)});
}

platform::Menu StatusItemMenu::build(const std::weak_ptr<platform::ActionTarget>& target) const {
    platform::Menu menu;
    auto& items = menu.items;
    items.push_back(MenuItem{.title = statusText(), .isEnabled = false});
    items.push_back(MenuItem::separator());
    items.push_back(MenuItem::sectionHeader("Cycle through"));
    // The checkmark tells whether the mode takes part in the cycle, not whether it is the current
    // one; the status row names that.
    items.push_back(MenuItem{.title = "Keep Awake",
                             .action = selectors::kToggleModeAvailability,
                             .representedObject = SleepState::rawValue(Mode::keepAwake),
                             .isOn = state_.keepAwakeAvailable});
    items.push_back(MenuItem{.title = "Keep Awake (closed lid)",
                             .action = selectors::kToggleModeAvailability,
                             .representedObject = SleepState::rawValue(Mode::keepAwakeClosedLid),
                             .isOn = state_.keepAwakeClosedLidAvailable});
    // The duration choices appear only while a mode is on, as they set how long that mode lasts.
    if (state_.mode != Mode::off) {
        items.push_back(MenuItem::separator());
        items.push_back(MenuItem{.title = "Indefinitely",
                                 .action = selectors::kKeepAwakeIndefinitely,
                                 .isOn = !keepAwakeUntil_.has_value()});
        // Its checkmark is the opposite of the one on "Indefinitely", so exactly one of the two is
        // checked. The presets below stay unchecked, even the one that was chosen.
        items.push_back(MenuItem{.title = timerText(),
                                 .isOn = keepAwakeUntil_.has_value(),
                                 .isEnabled = false,
                                 .titlesWhatFollows = true});
        for (const auto& preset : durationPresets) {
            items.push_back(MenuItem{.title = std::string(preset.title),
                                     .action = selectors::kKeepAwakeForPreset,
                                     .representedObject = preset.seconds});
        }
    }
    items.push_back(MenuItem::separator());
    items.push_back(MenuItem{.title = "Check for Updates...",
                             .action = selectors::kCheckForUpdates,
                             .isEnabled = canCheckForUpdates_});
    items.push_back(
        MenuItem{.title = "Quit wakecup", .action = selectors::kQuit, .keyEquivalent = "q"});
    // Runs last so that it reaches every row; an item added after this loop would have no target.
    for (auto& item : items) {
        item.target = target;
    }
    return menu;
}

}  // namespace wakecup
