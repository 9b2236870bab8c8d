// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/IconColour.h"

#include <utility>

namespace wakecup::linux_backend {

// Converts the icon colour to and from its name and tells subscribers when the chosen colour
// changes. Parsing compares against the names produced here, so both directions share one
// spelling, and an unknown name gives nothing.
const char* iconColourName(IconColour colour) {
    switch (colour) {
        case IconColour::light:
            return "light";
        case IconColour::dark:
            return "dark";
        case IconColour::automatic:
            break;
    }
    return "automatic";
}

std::optional<IconColour> iconColourFromName(std::string_view name) {
    for (const auto colour : {IconColour::automatic, IconColour::light, IconColour::dark}) {
        if (name == iconColourName(colour)) {
            return colour;
        }
    }
    return std::nullopt;
}

// The new value is stored before the listeners run, so they can read it. One unsubscribed during
// the round may still be called from the copy.
void IconColourChoice::set(IconColour colour) {
    if (colour == value_) {
        return;
    }
    value_ = colour;
    // A copy: a listener may unsubscribe.
    const auto listeners = listeners_;
    for (const auto& [id, changed] : listeners) {
        if (changed) {
            changed();
        }
    }
}

// Numbers only count up, so a stale one never removes a newer listener.
int IconColourChoice::subscribe(std::function<void()> changed) {
    const int id = next_++;
    listeners_.emplace(id, std::move(changed));
    return id;
}

void IconColourChoice::unsubscribe(int subscription) {
    listeners_.erase(subscription);
}

}  // namespace wakecup::linux_backend
