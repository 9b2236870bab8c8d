// SPDX-License-Identifier: MIT
#include "wakecup/SleepToggleController.h"

#include <cassert>
#include <utility>

#include "wakecup/KeepAwakeAlerts.h"

namespace wakecup {

using Mode = SleepState::Mode;

std::shared_ptr<SleepToggleController> SleepToggleController::create(
    std::shared_ptr<PowerAsserting> powerAssertion, std::shared_ptr<LidSleepControl> lidSleep,
    std::shared_ptr<ThermalMonitoring> thermalMonitor,
    std::shared_ptr<SoftwareUpdateChecking> softwareUpdates,
    std::shared_ptr<ClamshellMonitoring> clamshell, std::shared_ptr<DisplaySleeping> displaySleep,
    double displaySleepDelay, std::shared_ptr<platform::Defaults> defaults,
    ControllerPlatform platform) {
    std::shared_ptr<SleepToggleController> controller(new SleepToggleController(
        std::move(powerAssertion), std::move(lidSleep), std::move(thermalMonitor),
        std::move(softwareUpdates), std::move(clamshell), std::move(displaySleep),
        displaySleepDelay, std::move(defaults), std::move(platform)));
    controller->clamshell_->setOnLidStateChange(controller->weakly<bool>(
        [](SleepToggleController& self, bool isClosed) { self.handleLidStateChange(isClosed); }));
    controller->powerAssertion_->setOnLost(
        controller->weakly<>([](SleepToggleController& self) { self.handleAssertionLost(); }));
    return controller;
}

SleepToggleController::SleepToggleController(
    std::shared_ptr<PowerAsserting> powerAssertion, std::shared_ptr<LidSleepControl> lidSleep,
    std::shared_ptr<ThermalMonitoring> thermalMonitor,
    std::shared_ptr<SoftwareUpdateChecking> softwareUpdates,
    std::shared_ptr<ClamshellMonitoring> clamshell, std::shared_ptr<DisplaySleeping> displaySleep,
    double displaySleepDelay, std::shared_ptr<platform::Defaults> defaults,
    ControllerPlatform platform)
    : iconModel_(std::make_shared<StatusIconModel>(clockOf(platform.mainQueue))),
      powerAssertion_(std::move(powerAssertion)),
      autoOff_(platform.mainQueue),
      longPress_(platform.mainQueue),
      lidSleep_(std::move(lidSleep)),
      thermalMonitor_(std::move(thermalMonitor)),
      softwareUpdates_(std::move(softwareUpdates)),
      clamshell_(std::move(clamshell)),
      displaySleep_(std::move(displaySleep)),
      displaySleepDelay_(displaySleepDelay),
      defaults_(std::move(defaults)),
      platform_(std::move(platform)) {}

std::function<platform::Date()> SleepToggleController::clockOf(
    const std::shared_ptr<platform::MainQueue>& queue) {
    return [weak = std::weak_ptr<platform::MainQueue>(queue)] {
        auto strong = weak.lock();
        return strong ? strong->now() : platform::systemNow();
    };
}

SleepToggleController::~SleepToggleController() {
    // Services outlive us only through shared ownership; make sure they can no longer call in.
    platform_.notificationCenter->removeObserver(this);
}

void SleepToggleController::start() {
    state_.keepAwakeAvailable = defaults_->boolValue(kKeepAwakeAvailableKey).value_or(true);
    state_.keepAwakeClosedLidAvailable =
        defaults_->boolValue(kKeepAwakeClosedLidAvailableKey).value_or(true);
    if (!state_.keepAwakeAvailable && !state_.keepAwakeClosedLidAvailable) {
        // Only a hand-edited store says this (the menu keeps one mode): a click would do
        // nothing. Read the pair as unset; the store itself is left as it is.
        state_.keepAwakeAvailable = true;
        state_.keepAwakeClosedLidAvailable = true;
    }
    state_.lidSleepInstalled = lidSleep_->isInstalled();
    state_.lidSleepEnabled = false;
    if (state_.lidSleepInstalled) {
        // Restore lid-close sleep whatever an earlier run may have left behind.
        lidSleep_->disable(weaklyDeferred<bool>([](SleepToggleController& self, bool success) {
            if (!success) {
                self.runAlert(alerts::lidSleepDisableError(self.wording()));
            }
        }));
    }
    setUpStatusItem();
    thermalMonitor_->setOnOverheat(
        weaklyDeferred<>([](SleepToggleController& self) { self.handleOverheat(); }));
    platform_.notificationCenter->addObserver(
        this, platform::notification::screenParametersDidChange,
        weakly<>([](SleepToggleController& self) { self.screenParametersChanged(); }));
    // A thermal change matters only while keeping awake; entering closed-lid mode reads the
    // current state when it needs it.
    thermalMonitor_->setWatching(state_.isKeepingAwake());
    thermalMonitor_->start();
    clamshell_->start();
    refresh();
}

void SleepToggleController::stop() {
    deferred_.clear();  // nothing may act after the stop
    state_.mode = Mode::off;
    powerAssertion_->release();
    autoOff_.cancel();
    state_.lidSleepEnabled = false;
    if (state_.lidSleepInstalled) {
        lidSleep_->disableAndDrain();
    } else {
        lidSleep_->drain();
    }
    thermalMonitor_->stop();
    clamshell_->stop();
    displaySleepTimer_.reset();
    lidCheckTimer_.reset();
    timeLeftTimer_.reset();
    longPress_.cancel();
    platform_.notificationCenter->removeObserver(this);
}

void SleepToggleController::performAction(std::string_view action,
                                          const platform::MenuItem& sender) {
    assert(selectors::isKnown(action) && "no such action");
    if (stepShowedAlert_) {
        // The sender does not outlive this call: keep a copy.
        deferred_.push_back([this, action = std::string(action), item = sender] {
            performActionNow(action, item);
        });
        return;
    }
    const Step step(*this);
    performActionNow(action, sender);
}

void SleepToggleController::buttonEvent(platform::ButtonEvent event) {
    if (stepShowedAlert_) {
        deferred_.push_back([this, event] { handleButtonEvent(event); });
        return;
    }
    const Step step(*this);
    handleButtonEvent(event);
}

void SleepToggleController::performActionNow(std::string_view action,
                                             const platform::MenuItem& sender) {
    const auto& argument = sender.representedObject;
    if (action == selectors::kToggleModeAvailability) {
        // A mode by its raw value; anything else names no mode whose availability can change.
        if (const auto* raw = std::get_if<std::int64_t>(&argument)) {
            if (const auto mode = SleepState::modeFromRawValue(*raw)) {
                toggleModeAvailability(*mode);
            }
        }
    } else if (action == selectors::kKeepAwakeForPreset) {
        if (const auto* seconds = std::get_if<double>(&argument)) {
            keepAwakeFor(platform::Seconds(*seconds));
        }
    } else if (action == selectors::kKeepAwakeIndefinitely) {
        keepAwakeIndefinitely();
    } else if (action == selectors::kQuit) {
        quit();
    } else if (action == selectors::kCheckForUpdates) {
        checkForUpdates();
    } else if (action == selectors::kCycleMode) {
        cycleMode();
    }
}

std::optional<ModeRefusal> SleepToggleController::cycleMode() {
    requestMode(clickMode());
    return refusal_;
}

Mode SleepToggleController::clickMode() const {
    const Mode next = state_.nextMode();
    if (next != Mode::keepAwakeClosedLid || lidSleep_->isHelperInstalled()) {
        return next;
    }
    SleepState past = state_;
    past.mode = next;
    const Mode after = past.nextMode();
    // Only the closed-lid mode left to go to: asking for it says why it cannot be had.
    return after == state_.mode ? next : after;
}

std::optional<ModeRefusal> SleepToggleController::setMode(Mode mode) {
    requestMode(mode);
    return refusal_;
}

void SleepToggleController::requestMode(Mode mode) {
    if (holds_.empty()) {
        switchMode(mode);
        return;
    }
    const Mode previousAsked = std::exchange(askedMode_, mode);
    if (mode == Mode::off) {
        autoOff_.cancel();  // the person's `off` replaces the timer's
    }
    switchMode(effectiveMode(mode));
    if (refusal_) {
        askedMode_ = previousAsked;
    }
}

void SleepToggleController::switchMode(Mode mode) {
    const Step step(*this);
    refusal_.reset();
    const Mode previous = state_.mode;
    const auto outer = std::exchange(deciding_, previous);
    state_.mode = mode;
    finalizeMode(previous);
    deciding_ = outer;
}

Mode SleepToggleController::effectiveMode(Mode asked) const {
    return asked == Mode::off && !holds_.empty() ? Mode::keepAwake : asked;
}

SleepState SleepToggleController::stateInForce() const {
    SleepState state = state_;
    if (deciding_) {
        state.mode = *deciding_;
    }
    return state;
}

std::variant<SleepToggleController::HoldId, ModeRefusal> SleepToggleController::beginHold() {
    const Step step(*this);
    refusal_.reset();
    if (holds_.empty()) {
        askedMode_ = state_.mode;
    }
    if (!state_.isKeepingAwake()) {
        switchMode(Mode::keepAwake);
        if (refusal_) {
            return *refusal_;
        }
        if (!state_.isKeepingAwake()) {
            return ModeRefusal::assertionFailed;
        }
    }
    const HoldId hold = nextHold_++;
    holds_.insert(hold);
    refresh();
    return hold;
}

bool SleepToggleController::endHold(HoldId hold) {
    if (holds_.erase(hold) == 0) {
        return false;
    }
    const Step step(*this);
    if (holds_.empty() && askedMode_ != state_.mode) {
        switchMode(askedMode_);
    } else {
        refresh();
    }
    return true;
}

void SleepToggleController::autoOffFired() {
    if (holds_.empty()) {
        state_.mode = Mode::off;
        applyState();
        return;
    }
    // The timer's outcome is recorded; the hold keeps the computer awake until it ends.
    askedMode_ = Mode::off;
    autoOff_.cancel();
    if (state_.mode != effectiveMode(Mode::off)) {
        switchMode(effectiveMode(Mode::off));
    } else {
        refresh();
    }
}

void SleepToggleController::toggleModeAvailability(Mode mode) {
    switch (mode) {
        case Mode::keepAwake:
            if (state_.keepAwakeAvailable && !state_.keepAwakeClosedLidAvailable) {
                return;  // the last available keep-awake mode stays
            }
            state_.keepAwakeAvailable = !state_.keepAwakeAvailable;
            break;
        case Mode::keepAwakeClosedLid:
            if (state_.keepAwakeClosedLidAvailable && !state_.keepAwakeAvailable) {
                return;
            }
            state_.keepAwakeClosedLidAvailable = !state_.keepAwakeClosedLidAvailable;
            break;
        case Mode::off:
            return;
    }
    defaults_->set(kKeepAwakeAvailableKey, state_.keepAwakeAvailable);
    defaults_->set(kKeepAwakeClosedLidAvailableKey, state_.keepAwakeClosedLidAvailable);
    if (state_.mode != Mode::off && !state_.isAvailable(state_.mode)) {
        requestMode(Mode::off);
    } else {
        refresh();
    }
}

void SleepToggleController::finalizeMode(Mode previous) {
    state_.lidSleepInstalled = lidSleep_->isInstalled();
    if (state_.mode == Mode::keepAwakeClosedLid) {
        if (thermalMonitor_->isOverheating()) {
            runAlert(alerts::thermalStateError(platform_.wording));
            refusal_ = ModeRefusal::tooHot;
            state_.mode = previous;
            return;
        }
        if (!lidSleep_->isHelperInstalled()) {
            // Without the helper neither the rule nor the mode can work: say so, ask nothing.
            runAlert(alerts::helperMissingError(lidSleep_->helperPath()));
            refusal_ = ModeRefusal::helperMissing;
            state_.mode = previous;
            return;
        }
        if (!lidSleep_->isInstalled()) {
            if (runAlert(alerts::thermalWarning(platform_.wording)) !=
                platform::AlertResponse::accept) {
                refusal_ = ModeRefusal::declined;
                state_.mode = previous;
                return;
            }
            if (!installLidSleep()) {
                runAlert(alerts::installError());
                refusal_ = ModeRefusal::installFailed;
                state_.mode = previous;
                return;
            }
            state_.lidSleepInstalled = true;
            // Answering took a while, and the machine may have got hot meanwhile.
            if (thermalMonitor_->isOverheating()) {
                runAlert(alerts::thermalStateError(platform_.wording));
                refusal_ = ModeRefusal::tooHot;
                state_.mode = previous;
                return;
            }
        }
    }
    deciding_.reset();  // decided: what follows is in force
    if (state_.mode != previous) {
        // A change of mode ends a timed keep-awake; the same mode chosen again keeps it.
        autoOff_.cancel();
    }
    applyState();
}

platform::AlertResponse SleepToggleController::runAlert(const platform::Alert& alert) {
    // From here until the step is done, state-changing events wait (see Step).
    if (stepDepth_ > 0) {
        stepShowedAlert_ = true;
    }
    return platform_.alerts->runModal(alert);
}

bool SleepToggleController::installLidSleep() {
    // The prompt waits in an event loop of its own, as an alert does: events wait the same way.
    if (stepDepth_ > 0) {
        stepShowedAlert_ = true;
    }
    return lidSleep_->install();
}

void SleepToggleController::runDeferred() {
    stepShowedAlert_ = false;
    while (!deferred_.empty()) {
        auto next = std::move(deferred_.front());
        deferred_.pop_front();
        ++stepDepth_;
        next();  // may show an alert of its own; what arrives meanwhile queues behind
        --stepDepth_;
        stepShowedAlert_ = false;
    }
}

void SleepToggleController::applyState() {
    if (state_.isKeepingAwake()) {
        if (!powerAssertion_->acquire(platform_.wording.assertionReason)) {
            state_.mode = Mode::off;
            refusal_ = ModeRefusal::assertionFailed;
            runAlert(alerts::assertionError(platform_.wording));
        }
    } else {
        powerAssertion_->release();
        autoOff_.cancel();
        askedMode_ = Mode::off;  // forced off: nothing for a hold to give back
    }
    if (state_.lidSleepActive() && !lidSleep_->isEnabled()) {
        state_.lidSleepEnabled = false;  // the state follows the service's record
    }
    applyLidSleepState();
    thermalMonitor_->setWatching(state_.isKeepingAwake());
    refresh();
}

void SleepToggleController::handleAssertionLost() {
    if (!state_.isKeepingAwake()) {
        return;
    }
    // Nothing holds the machine awake any more: the same outcome as an assertion that could not
    // be taken, with the status item showing it before the alert waits for an answer.
    state_.mode = Mode::off;
    applyState();
    runAlert(alerts::assertionError(platform_.wording));
}

}  // namespace wakecup
