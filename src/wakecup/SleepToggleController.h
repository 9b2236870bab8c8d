// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "platform/AlertPresenter.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/MainQueue.h"
#include "platform/Menu.h"
#include "platform/NotificationCenter.h"
#include "platform/StatusBar.h"
#include "platform/UserNotifications.h"
#include "wakecup/AutoOffTimer.h"
#include "wakecup/LongPressGesture.h"
#include "wakecup/PowerAssertion.h"
#include "wakecup/Selectors.h"
#include "wakecup/SleepState.h"
#include "wakecup/Wording.h"
#include "wakecup/icon/StatusIconModel.h"
#include "wakecup/lid/ClamshellMonitor.h"
#include "wakecup/lid/DisplaySleeper.h"
#include "wakecup/lid/LidSleepController.h"
#include "wakecup/lid/ThermalMonitor.h"
#include "wakecup/updates/SparkleUpdateController.h"

namespace wakecup {

// The platform services the controller talks to itself, beside its keep-awake services.
struct ControllerPlatform {
    std::shared_ptr<platform::MainQueue> mainQueue;
    std::shared_ptr<platform::NotificationCenter> notificationCenter;
    std::shared_ptr<platform::AlertPresenter> alerts;
    std::shared_ptr<platform::UserNotifications> userNotifications;
    std::shared_ptr<platform::StatusBar> statusBar;
    std::shared_ptr<platform::Application> application;
    Wording wording = Wording::macOS();
};

// Defaults keys of the two availability settings.
inline constexpr std::string_view kKeepAwakeAvailableKey = "ModeAvailable.keepAwake";
inline constexpr std::string_view kKeepAwakeClosedLidAvailableKey =
    "ModeAvailable.keepAwakeClosedLid";
inline constexpr double kIconHostSize = 26;

// Why a requested change of mode did not end in the mode asked for.
enum class ModeRefusal { tooHot, helperMissing, declined, installFailed, assertionFailed };

// The one owner of the keep-awake state: turns clicks, menu choices and system events into
// assertions, lid-sleep commands, display sleep, timers, alerts and the status item's look.
// Main thread only. Create with create(); closures it hands out hold it weakly.
class SleepToggleController final : public platform::ActionTarget,
                                    public platform::StatusItemHandler,
                                    public std::enable_shared_from_this<SleepToggleController> {
  public:
    static std::shared_ptr<SleepToggleController> create(
        std::shared_ptr<PowerAsserting> powerAssertion, std::shared_ptr<LidSleepControl> lidSleep,
        std::shared_ptr<ThermalMonitoring> thermalMonitor,
        std::shared_ptr<SoftwareUpdateChecking> softwareUpdates,
        std::shared_ptr<ClamshellMonitoring> clamshell,
        std::shared_ptr<DisplaySleeping> displaySleep, double displaySleepDelay,
        std::shared_ptr<platform::Defaults> defaults, ControllerPlatform platform);

    ~SleepToggleController() override;
    SleepToggleController(const SleepToggleController&) = delete;
    SleepToggleController& operator=(const SleepToggleController&) = delete;

    void start();
    // Synchronous: returns after queued lid commands and, with the rule installed, the restore.
    void stop();

    // What a person does at the status item and in its menu. While a step waits on an alert,
    // these wait until it is done.
    void buttonEvent(platform::ButtonEvent event) override;
    // A menu item's action (selectors::kAll), mapped to the commands below. Any other action is a
    // programming error: asserted in debug builds, ignored otherwise. An argument of the wrong
    // kind makes the action do nothing.
    void performAction(std::string_view action, const platform::MenuItem& sender) override;
    // The menu as it opens now.
    platform::Menu currentMenu() override;

    // Commands. They act at once; callers from outside wait while isWaitingForAnswer().
    // Asks for `mode` through the same steps as a click; the reason when it was refused.
    std::optional<ModeRefusal> setMode(SleepState::Mode mode);
    // A click's step: the next mode of the cycle, passing over the closed-lid mode while its helper
    // is missing (unless that would leave the mode as it is).
    std::optional<ModeRefusal> cycleMode();
    // Turns `mode` on or off in the click cycle; the last available keep-awake mode stays.
    void toggleModeAvailability(SleepState::Mode mode);
    // Ends keep-awake `duration` from now; the mode is unchanged.
    void keepAwakeFor(platform::Seconds duration);
    void keepAwakeIndefinitely();
    void quit();
    void checkForUpdates();
    void screenParametersChanged();
    SleepState::Mode clickMode() const;
    void refresh();

    // Holds keep the computer awake, whatever is asked meanwhile: a timer or an `off` that comes
    // during a hold is recorded and takes effect when the last hold ends; what remains then is
    // the last mode a person asked for. beginHold() turns keep-awake on when it is off, and
    // answers why not when that was refused.
    using HoldId = std::uint64_t;
    std::variant<HoldId, ModeRefusal> beginHold();
    // Ends `hold`; false when there is no such hold.
    bool endHold(HoldId hold);
    bool isHeld() const { return !holds_.empty(); }
    // The state in force: while a step waits on an alert, the mode being decided is not yet in
    // force and the previous one is reported.
    SleepState stateInForce() const;
    // Runs after every refresh, when the state, the deadline or the tooltip may have changed.
    void setOnRefresh(std::function<void()> observer) { onRefresh_ = std::move(observer); }

    // Read access for the platform and for tests.
    const SleepState& state() const { return state_; }
    const Wording& wording() const { return platform_.wording; }
    const std::optional<platform::Date>& keepAwakeUntil() const { return autoOff_.deadline(); }
    bool lidSleepCommandInFlight() const { return lidSleepCommandInFlight_; }
    // A step is waiting for a person (an alert, the administrator prompt) with its decision only
    // half made; requests from outside wait until it is done.
    bool isWaitingForAnswer() const { return stepShowedAlert_; }
    bool didSleepDisplaysForLid() const { return didSleepDisplaysForLid_; }
    bool hasAutoOffTimer() const { return autoOff_.isArmed(); }
    bool hasDisplaySleepTimer() const { return displaySleepTimer_ != nullptr; }
    bool hasLidCheckTimer() const { return lidCheckTimer_ != nullptr; }

    // While lid-close sleep is prevented, how often the controller asks whether it still is.
    static constexpr double kLidCheckInterval = 30;
    const std::shared_ptr<StatusIconModel>& iconModel() const { return iconModel_; }

  private:
    SleepToggleController(std::shared_ptr<PowerAsserting> powerAssertion,
                          std::shared_ptr<LidSleepControl> lidSleep,
                          std::shared_ptr<ThermalMonitoring> thermalMonitor,
                          std::shared_ptr<SoftwareUpdateChecking> softwareUpdates,
                          std::shared_ptr<ClamshellMonitoring> clamshell,
                          std::shared_ptr<DisplaySleeping> displaySleep, double displaySleepDelay,
                          std::shared_ptr<platform::Defaults> defaults,
                          ControllerPlatform platform);

    // The main queue's clock, held weakly.
    static std::function<platform::Date()> clockOf(
        const std::shared_ptr<platform::MainQueue>& queue);

    // Steps and alerts. An alert (like the administrator prompt) runs a nested event loop in which
    // timers, lid-sleep completions, the thermal report and clicks would act on a decision that is
    // only half made. From the moment a step shows an alert until that step is done, such events
    // wait in `deferred_`; then they run in arrival order against the decided state. Without an
    // alert nothing waits. The extent of one step; the outermost one runs what waited behind its
    // alerts.
    class Step {
      public:
        explicit Step(SleepToggleController& controller) : controller_(controller) {
            ++controller_.stepDepth_;
        }
        ~Step() {
            if (--controller_.stepDepth_ == 0) {
                controller_.runDeferred();
            }
        }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

      private:
        SleepToggleController& controller_;
    };
    void performActionNow(std::string_view action, const platform::MenuItem& sender);
    void handleButtonEvent(platform::ButtonEvent event);
    platform::AlertResponse runAlert(const platform::Alert& alert);
    bool installLidSleep();
    void runDeferred();

    // Mode changes.
    void requestMode(SleepState::Mode mode);
    // Moves to `mode` through the controller's steps, leaving what a person asked for alone.
    void switchMode(SleepState::Mode mode);
    SleepState::Mode effectiveMode(SleepState::Mode asked) const;
    void autoOffFired();
    void askForKeepAwakeUnderHold();
    void finalizeMode(SleepState::Mode previous);
    void applyState();

    // The lid-closed flow.
    void applyLidSleepState();
    void enableCompleted(bool success);
    void disableCompleted(bool success);
    void handleLidStateChange(bool isClosed);
    void scheduleDisplaySleepIfNeeded();
    void sleepDisplaysIfStillWanted();
    void handleOverheat();
    void handleAssertionLost();
    // Another program or a changed desktop setting may take the lid back while the prevention
    // lasts; it is checked on a timer and on screen changes, and only then.
    void updateLidCheck();
    void checkLidSleepInForce();
    void lidCheckCompleted(bool inForce);

    // The status item.
    void setUpStatusItem();
    void showMenu();
    std::string clickTitle() const;
    void updateIcon();
    void scheduleTimeLeftUpdate();

    // Wraps `body` so it runs only while the controller exists.
    template <typename... Args, typename Body>
    auto weakly(Body body) {
        return [weak = weak_from_this(), body](Args... args) {
            if (auto self = weak.lock()) {
                body(*self, args...);
            }
        };
    }
    // As weakly(), for events that change the state: while a step has an alert up they wait
    // until that step is done.
    template <typename... Args, typename Body>
    auto weaklyDeferred(Body body) {
        return [weak = weak_from_this(), body](Args... args) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (self->stepShowedAlert_) {
                self->deferred_.push_back(
                    [&controller = *self, body, args...] { body(controller, args...); });
                return;
            }
            const Step step(*self);
            body(*self, args...);
        };
    }

    std::unique_ptr<platform::StatusItem> statusItem_;
    std::shared_ptr<StatusIconModel> iconModel_;
    std::shared_ptr<platform::HostedView> iconView_;
    std::shared_ptr<PowerAsserting> powerAssertion_;
    AutoOffTimer autoOff_;
    LongPressGesture longPress_;
    std::shared_ptr<LidSleepControl> lidSleep_;
    std::shared_ptr<ThermalMonitoring> thermalMonitor_;
    std::shared_ptr<SoftwareUpdateChecking> softwareUpdates_;
    std::shared_ptr<ClamshellMonitoring> clamshell_;
    std::shared_ptr<DisplaySleeping> displaySleep_;
    double displaySleepDelay_;
    std::shared_ptr<platform::Defaults> defaults_;
    std::unique_ptr<platform::Timer> displaySleepTimer_;
    std::unique_ptr<platform::Timer> lidCheckTimer_;
    bool lidCheckInFlight_ = false;
    // Fires when the time left, as shown, next changes; none while nothing counts down.
    std::unique_ptr<platform::Timer> timeLeftTimer_;
    bool didSleepDisplaysForLid_ = false;
    bool lidSleepCommandInFlight_ = false;
    SleepState state_;
    ControllerPlatform platform_;

    // Steps and alerts (above).
    int stepDepth_ = 0;
    bool stepShowedAlert_ = false;
    std::deque<std::function<void()>> deferred_;
    // Why the step now deciding a change refused it, if it did.
    std::optional<ModeRefusal> refusal_;
    std::function<void()> onRefresh_;
    // The mode in force before the step now deciding a change, while that step waits on an alert.
    std::optional<SleepState::Mode> deciding_;

    // Holds (above). `askedMode_` is the last mode a person asked for, kept while holds last.
    std::set<HoldId> holds_;
    HoldId nextHold_ = 1;
    SleepState::Mode askedMode_ = SleepState::Mode::off;
};

// The status item's tooltip and accessibility label for a state.
// `held`: a hold keeps the computer awake whatever the mode and timer say.
std::string statusItemToolTip(const SleepState& state, bool lidSleepCommandInFlight,
                              const std::optional<platform::Date>& keepAwakeUntil,
                              platform::Date now, const Wording& wording, bool held = false);

}  // namespace wakecup
