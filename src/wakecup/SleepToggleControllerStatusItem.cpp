// SPDX-License-Identifier: MIT
// The status item: its set-up, the click / press-and-hold / right-click gestures, the menu, and
// the tooltip and icon kept in step with the state.
#include "wakecup/SleepToggleController.h"
#include "wakecup/StatusItemMenu.h"
#include "wakecup/icon/StatusIconView.h"

namespace wakecup {

using Mode = SleepState::Mode;

std::string statusItemToolTip(const SleepState& state, bool lidSleepCommandInFlight,
                              const std::optional<platform::Date>& keepAwakeUntil,
                              platform::Date now, const Wording& wording, bool held) {
    if (state.lidSleepActive()) {
        return wording.keepingAwakeLidSleepPrevented;
    }
    if (state.mode == Mode::keepAwakeClosedLid && lidSleepCommandInFlight) {
        return "Enabling lid-close sleep prevention";
    }
    if (state.mode != Mode::off && held) {
        return wording.keepingAwakeWhileHeld;
    }
    if (state.mode != Mode::off && keepAwakeUntil) {
        // Past the deadline the mode is still on only while its end waits behind an alert.
        return *keepAwakeUntil > now
                   ? wording.keepingAwakeFor + StatusItemMenu::remainingText(*keepAwakeUntil, now)
                   : wording.keepingAwakeTimeUp;
    }
    if (state.mode != Mode::off) {
        return wording.keepingAwake;
    }
    return "Sleep allowed";
}

void SleepToggleController::setUpStatusItem() {
    statusItem_ = platform_.statusBar->addStatusItem();
    auto* button = statusItem_ ? statusItem_->button() : nullptr;
    if (button == nullptr) {
        return;
    }
    button->setHandler(weak_from_this());
    auto view = std::make_shared<StatusIconView>(iconModel_, clockOf(platform_.mainQueue));
    button->addHostedView(view, platform::Size{kIconHostSize, kIconHostSize});
    iconView_ = std::move(view);
}

void SleepToggleController::handleButtonEvent(platform::ButtonEvent event) {
    using Phase = platform::ButtonEvent::Phase;
    switch (event.button) {
        case platform::MouseButton::primary:
            if (event.phase == Phase::press) {
                longPress_.press(weaklyDeferred<>([](SleepToggleController& self) {
                    self.longPress_.openedMenu();
                    self.showMenu();
                }));
            } else if (longPress_.release()) {
                cycleMode();
            }
            break;
        case platform::MouseButton::secondary:
            // The menu opens on the release, as a context menu does.
            if (event.phase == Phase::release) {
                showMenu();
            }
            break;
    }
}

void SleepToggleController::showMenu() {
    longPress_.cancel();
    if (!statusItem_ || statusItem_->button() == nullptr) {
        return;  // the menu opens at the button
    }
    // Returns when the menu has closed; the controller may have handled a choice meanwhile.
    statusItem_->showMenu(currentMenu());
}

platform::Menu SleepToggleController::currentMenu() {
    // While a step waits on an alert, the menu shows what is in force, not what is being decided.
    const StatusItemMenu snapshot(stateInForce(), autoOff_.deadline(),
                                  softwareUpdates_->canCheckForUpdates(),
                                  platform_.mainQueue->now());
    auto menu = snapshot.build(weak_from_this());
    // Without its helper the closed-lid mode cannot be had here, and a click passes over it.
    if (!lidSleep_->isHelperInstalled()) {
        StatusItemMenu::markUnavailable(menu, Mode::keepAwakeClosedLid);
    }
    if (statusItem_ && statusItem_->menuTakesTheClick()) {
        StatusItemMenu::addClickItem(menu, clickTitle(), weak_from_this());
    }
    return menu;
}

std::string SleepToggleController::clickTitle() const {
    // Titles name the mode a click leads to, not the current one: a next mode of off gives the
    // "turns off" text.
    switch (clickMode()) {
        case Mode::off:
            return platform_.wording.clickTurnsOff;
        case Mode::keepAwake:
            return platform_.wording.clickTurnsOn;
        case Mode::keepAwakeClosedLid:
            return platform_.wording.clickTurnsOnClosedLid;
    }
    return platform_.wording.clickTurnsOn;
}

void SleepToggleController::refresh() {
    updateLidCheck();  // every change of the lid state ends here
    updateIcon();
    if (onRefresh_) {
        onRefresh_();
    }
}

void SleepToggleController::updateIcon() {
    const auto text = statusItemToolTip(state_, lidSleepCommandInFlight_, autoOff_.deadline(),
                                        platform_.mainQueue->now(), platform_.wording, isHeld());
    iconModel_->update(state_.mode, state_.lidSleepActive(), autoOff_.deadline().has_value());
    if (auto* button = statusItem_ ? statusItem_->button() : nullptr) {
        button->setToolTip(text);
        button->setAccessibilityLabel(text);
    }
    scheduleTimeLeftUpdate();
}

void SleepToggleController::scheduleTimeLeftUpdate() {
    // Dropping the old timer first leaves at most one pending, and none once the mode is off or
    // the deadline is gone.
    timeLeftTimer_.reset();
    const auto& until = autoOff_.deadline();
    if (state_.mode == Mode::off || !until) {
        return;
    }
    const auto now = platform_.mainQueue->now();
    // With 600 s left the text turns from "10m" to "9m" at 599.5 s, so the timer waits 0.55 s.
    const auto change = StatusItemMenu::nextTextChange(*until, now);
    if (!change) {
        return;
    }
    // Just past the change, so the text read then is the new one.
    const platform::Seconds wait = *change - now + platform::Seconds(0.05);
    timeLeftTimer_ = platform_.mainQueue->scheduleTimer(
        wait, weakly<>([](SleepToggleController& self) { self.refresh(); }));
}

void SleepToggleController::quit() {
    platform_.application->terminate();
}

void SleepToggleController::checkForUpdates() {
    softwareUpdates_->checkForUpdates();
}

}  // namespace wakecup
