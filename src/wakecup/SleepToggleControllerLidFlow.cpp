// SPDX-License-Identifier: MIT
// The closed-lid mode: lid-close sleep commands, display sleep while the lid is closed, and the
// thermal cut-off.
#include "wakecup/KeepAwakeAlerts.h"
#include "wakecup/SleepToggleController.h"

namespace wakecup {

using Mode = SleepState::Mode;

void SleepToggleController::applyLidSleepState() {
    const bool wanted = state_.mode == Mode::keepAwakeClosedLid && state_.lidSleepInstalled;
    if (wanted) {
        // Follow the service's record, also when a restore has just undone an earlier prevent:
        // until the new prevent command succeeds, lid-close sleep is not prevented.
        state_.lidSleepEnabled = lidSleep_->isEnabled();
        if (state_.lidSleepEnabled || lidSleepCommandInFlight_) {
            return;
        }
        lidSleepCommandInFlight_ = true;
        lidSleep_->enable(weaklyDeferred<bool>(
            [](SleepToggleController& self, bool ok) { self.enableCompleted(ok); }));
        return;
    }
    state_.lidSleepEnabled = false;
    if (!lidSleep_->isEnabled() || lidSleepCommandInFlight_) {
        return;
    }
    lidSleepCommandInFlight_ = true;
    lidSleep_->disable(weaklyDeferred<bool>(
        [](SleepToggleController& self, bool ok) { self.disableCompleted(ok); }));
}

void SleepToggleController::enableCompleted(bool success) {
    lidSleepCommandInFlight_ = false;
    const bool stillWanted = state_.mode == Mode::keepAwakeClosedLid;
    if (success) {
        if (stillWanted) {
            state_.lidSleepEnabled = true;
            scheduleDisplaySleepIfNeeded();  // the lid may already be closed
        } else {
            state_.lidSleepEnabled = false;
            applyLidSleepState();  // issues the restore now
        }
    } else if (stillWanted) {
        // The computer stays awake; only closing the lid may now put it to sleep.
        state_.mode = Mode::keepAwake;
        state_.lidSleepEnabled = false;
        runAlert(alerts::lidSleepEnableError(platform_.wording, lidSleep_->failedDesktop()));
    }
    refresh();
}

void SleepToggleController::disableCompleted(bool success) {
    lidSleepCommandInFlight_ = false;
    if (!success) {
        runAlert(alerts::lidSleepDisableError(platform_.wording));
    }
    if (state_.mode == Mode::keepAwakeClosedLid) {
        applyLidSleepState();  // re-entered while the restore ran
    }
    refresh();
}

void SleepToggleController::handleLidStateChange(bool isClosed) {
    displaySleepTimer_.reset();
    if (isClosed) {
        scheduleDisplaySleepIfNeeded();
    } else if (didSleepDisplaysForLid_) {
        didSleepDisplaysForLid_ = false;
        displaySleep_->wakeDisplays();
    }
}

void SleepToggleController::scheduleDisplaySleepIfNeeded() {
    if (!state_.lidSleepActive() || !clamshell_->isLidClosed() || displaySleepTimer_) {
        return;
    }
    displaySleepTimer_ = platform_.mainQueue->scheduleTimer(
        platform::Seconds(displaySleepDelay_), weakly<>([](SleepToggleController& self) {
            self.displaySleepTimer_.reset();
            self.sleepDisplaysIfStillWanted();
        }));
}

void SleepToggleController::sleepDisplaysIfStillWanted() {
    if (state_.lidSleepActive() && clamshell_->isLidClosed() &&
        !displaySleep_->hasExternalDisplay()) {
        didSleepDisplaysForLid_ = true;
        displaySleep_->sleepDisplays();
    }
}

void SleepToggleController::screenParametersChanged() {
    scheduleDisplaySleepIfNeeded();
    checkLidSleepInForce();  // a monitor change is when desktops take the lid
}

void SleepToggleController::updateLidCheck() {
    if (!state_.lidSleepActive()) {
        lidCheckTimer_.reset();
        return;
    }
    if (lidCheckTimer_ || lidCheckInFlight_) {
        return;
    }
    lidCheckTimer_ = platform_.mainQueue->scheduleTimer(platform::Seconds(kLidCheckInterval),
                                                        weakly<>([](SleepToggleController& self) {
                                                            self.lidCheckTimer_.reset();
                                                            self.checkLidSleepInForce();
                                                        }));
}

void SleepToggleController::checkLidSleepInForce() {
    if (!state_.lidSleepActive() || lidSleepCommandInFlight_ || lidCheckInFlight_) {
        return;
    }
    lidCheckTimer_.reset();
    lidCheckInFlight_ = true;
    lidSleep_->checkInForce(weaklyDeferred<bool>(
        [](SleepToggleController& self, bool inForce) { self.lidCheckCompleted(inForce); }));
}

void SleepToggleController::lidCheckCompleted(bool inForce) {
    lidCheckInFlight_ = false;
    if (!inForce && state_.lidSleepActive() && !lidSleepCommandInFlight_) {
        // Closing the lid may suspend again: what the person set, or a program that took the lid,
        // decides now. The computer stays awake; the restore gives back what is still ours.
        state_.mode = Mode::keepAwake;
        if (askedMode_ == Mode::keepAwakeClosedLid) {
            askedMode_ = Mode::keepAwake;
        }
        applyState();
        const auto desktop = lidSleep_->failedDesktop();
        auto body = desktop.empty() ? platform_.wording.lidSleepLostSettingsText
                                    : platform_.wording.lidSleepLostText;
        if (const auto at = body.find("%1"); at != std::string::npos) {
            body.replace(at, 2, desktop);
        }
        if (!body.empty()) {
            platform_.userNotifications->add(
                alerts::notification(platform_.wording.lidSleepLostTitle, body));
        }
        return;
    }
    refresh();
}

void SleepToggleController::handleOverheat() {
    if (!state_.isKeepingAwake()) {
        return;
    }
    state_.thermalShutdown();
    applyState();
    platform_.userNotifications->add(
        alerts::notification("wakecup turned off", platform_.wording.overheatNotificationBody));
}

}  // namespace wakecup
