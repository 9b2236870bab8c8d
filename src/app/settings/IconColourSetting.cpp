// SPDX-License-Identifier: MIT
#include "app/settings/IconColourSetting.h"

#include <string>
#include <utility>
#include <variant>

namespace wakecup::linux_backend {

// Joins the stored colour name to the live choice: construction loads the stored value into the
// choice, and set() writes to both. Either may be null; without defaults nothing is loaded or
// saved, and without a choice the value reads as automatic.
IconColourSetting::IconColourSetting(std::shared_ptr<platform::Defaults> defaults,
                                     std::shared_ptr<IconColourChoice> choice)
    : defaults_(std::move(defaults)), choice_(std::move(choice)) {
    if (defaults_ && choice_) {
        choice_->set(read(*defaults_));
    }
}

IconColour IconColourSetting::read(const platform::Defaults& defaults) {
    const auto stored = defaults.object(kKey);
    // A stored value of another type is treated like a missing one.
    const auto* name = stored ? std::get_if<std::string>(&*stored) : nullptr;
    const auto colour = name != nullptr ? iconColourFromName(*name) : std::nullopt;
    return colour.value_or(IconColour::automatic);
}

IconColour IconColourSetting::value() const {
    return choice_ ? choice_->value() : IconColour::automatic;
}

// Saved first, so subscribers told by the choice already find the new value stored.
void IconColourSetting::set(IconColour colour) {
    if (defaults_) {
        defaults_->set(kKey, std::string(iconColourName(colour)));
    }
    if (choice_) {
        choice_->set(colour);
    }
}

int IconColourSetting::subscribe(std::function<void()> changed) {
    // 0 stands for no subscription when there is no choice to follow.
    return choice_ ? choice_->subscribe(std::move(changed)) : 0;
}

void IconColourSetting::unsubscribe(int subscription) {
    if (choice_) {
        choice_->unsubscribe(subscription);
    }
}

}  // namespace wakecup::linux_backend
