// SPDX-License-Identifier: MIT
// The status item: its set-up, the click / press-and-hold / right-click gestures, the menu, and
// the tooltip and icon kept in step with the state.
#include "wakecup/SleepToggleController.h"
#include "wakecup/StatusItemMenu.h"
#include "wakecup/icon/StatusIconView.h"

namespace wakecup {

using Mode = SleepState::Mode;

// Turns mouse events on the status item into mode changes or an open menu, and writes the
// controller's state back as icon, tooltip and accessibility label. Button events go through
// handleButtonEvent(), where longPress_ separates a click from a hold. State changes end in
// refresh(), which also re-arms a timer that calls refresh() again when the time-left text is due
// to change. The tooltip takes the first case that fits, so prevented lid-close sleep outranks a
// hold, and a hold outranks a deadline.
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
    if (state.mode != Mode::off && keepAwakeUntil && *keepAwakeUntil > now) {
        return wording.keepingAwakeFor + StatusItemMenu::remainingText(*keepAwakeUntil, now);
    }
    if (state.mode != Mode::off) {
        return wording.keepingAwake;
    }
    return "Sleep allowed";
}

void SleepToggleController::setUpStatusItem() {
    statusItem_ = platform_.statusBar->statusItem(platform::kSquareStatusItemLength);
    auto* button = statusItem_ ? statusItem_->button() : nullptr;
    if (button == nullptr) {
        return;
    }
    // The target is weak, so the button does not keep the controller alive. weak_from_this() is
    // empty until a shared_ptr owns the controller, so this cannot run from its constructor.
    button->setAction(weak_from_this(), selectors::kStatusItemClicked);
    // The left button needs both events, since the press starts the hold timing and the release
    // decides whether it was a click.
    button->sendActionOn(platform::kEventMaskLeftMouseDown | platform::kEventMaskLeftMouseUp |
                         platform::kEventMaskRightMouseUp);
    auto view = std::make_shared<StatusIconView>(iconModel_, clockOf(platform_.mainQueue));
    button->addHostedView(view, platform::Size{kIconHostSize, kIconHostSize});
    iconView_ = std::move(view);
}

void SleepToggleController::statusItemClicked() {
    handleButtonEvent(platform_.application->currentEvent());
}

void SleepToggleController::handleButtonEvent(const std::optional<platform::Event>& event) {
    if (!event) {
        return;
    }
    switch (event->type) {
        case platform::EventType::leftMouseDown:
            longPress_.press(weaklyDeferred<>([](SleepToggleController& self) {
                // Marks the press before showMenu(), which does not return until the menu has
                // closed.
                self.longPress_.openedMenu();
                self.showMenu();
            }));
            break;
        case platform::EventType::leftMouseUp:
            // The mode changes on release, and only if release() reports a click, so a hold that
            // opened the menu does not also cycle the mode.
            if (longPress_.release()) {
                cycleMode();
            }
            break;
        case platform::EventType::rightMouseUp:
            showMenu();
            break;
        default:
            break;
    }
}

void SleepToggleController::showMenu() {
    longPress_.cancel();
    const StatusItemMenu snapshot(state_, autoOff_.deadline(),
                                  softwareUpdates_->canCheckForUpdates(),
                                  platform_.mainQueue->now());
    auto menu = snapshot.build(weak_from_this());
    if (!statusItem_) {
        return;
    }
    // Where the host spends the click on opening the menu, handleButtonEvent() cannot cycle the
    // mode, so the menu offers that step as its first item.
    if (statusItem_->menuTakesTheClick()) {
        StatusItemMenu::addClickItem(menu, clickTitle(), weak_from_this());
    }
    // The menu is attached for this one click only. Left attached, it would take the next click,
    // and a short click could no longer cycle the mode.
    statusItem_->setMenu(std::move(menu));
    if (auto* button = statusItem_->button()) {
        button->performClick();  // returns when the menu has closed
    }
    // The controller may have handled a choice meanwhile, but it still owns the item.
    statusItem_->setMenu(std::nullopt);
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

void SleepToggleController::checkForUpdates(const platform::MenuItem* sender) {
    softwareUpdates_->checkForUpdates(sender);
}

}  // namespace wakecup
