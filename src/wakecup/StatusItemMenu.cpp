#include "wakecup/StatusItemMenu.h"

#include <algorithm>
#include <cmath>

namespace wakecup {

using platform::MenuItem;
using Mode = SleepState::Mode;

namespace {
constexpr std::string_view kEmDashSeparator = " \u2014 ";
}

StatusItemMenu::StatusItemMenu(SleepState state, std::optional<platform::Date> keepAwakeUntil,
                               bool canCheckForUpdates, platform::Date now)
    : state_(state),
      keepAwakeUntil_(keepAwakeUntil),
      canCheckForUpdates_(canCheckForUpdates),
      now_(now) {}

std::string StatusItemMenu::remainingText(platform::Date until, platform::Date now) {
    // std::round rounds halves away from zero.
    const double rounded = std::round((until - now).count());
    const long long t =
        std::isfinite(rounded) ? static_cast<long long>(std::clamp(rounded, -1e15, 1e15)) : 0;
    const long long s = std::max(t, 0LL);
    const long long hours = s / 3600;
    const long long minutes = (s % 3600) / 60;
    if (t < 3600) {
        return std::to_string(std::max(minutes, 1LL)) + "m";
    }
    if (s % 3600 < 60) {
        return std::to_string(hours) + "h";
    }
    return std::to_string(hours) + "h " + std::to_string(minutes) + "m";
}

std::string StatusItemMenu::statusText() const {
    if (state_.mode == Mode::off) {
        return "Sleeping normally";
    }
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

platform::Menu StatusItemMenu::build(const std::weak_ptr<platform::ActionTarget>& target) const {
    platform::Menu menu;
    auto& items = menu.items;
    items.push_back(MenuItem::make(statusText(), {}, {}, false, false));
    items.push_back(MenuItem::separator());
    items.push_back(MenuItem::sectionHeader("Cycle through"));
    items.push_back(MenuItem::make("Keep Awake",
                                   "toggleModeAvailability:", SleepState::rawValue(Mode::keepAwake),
                                   state_.keepAwakeAvailable));
    items.push_back(MenuItem::make("Keep Awake (closed lid)", "toggleModeAvailability:",
                                   SleepState::rawValue(Mode::keepAwakeClosedLid),
                                   state_.keepAwakeClosedLidAvailable));
    if (state_.mode != Mode::off) {
        items.push_back(MenuItem::separator());
        items.push_back(MenuItem::make("Indefinitely", "keepAwakeIndefinitely", {},
                                       !keepAwakeUntil_.has_value()));
        items.push_back(MenuItem::make(timerText(), {}, {}, keepAwakeUntil_.has_value(), false));
        for (const auto& preset : durationPresets) {
            items.push_back(
                MenuItem::make(std::string(preset.title), "keepAwakeForPreset:", preset.seconds));
        }
    }
    items.push_back(MenuItem::separator());
    items.push_back(
        MenuItem::make("Check for Updates...", "checkForUpdates:", {}, false, canCheckForUpdates_));
    items.push_back(MenuItem::make("Quit wakecup", "quit", {}, false, true, "q"));
    for (auto& item : items) {
        item.target = target;
    }
    return menu;
}

}  // namespace wakecup
