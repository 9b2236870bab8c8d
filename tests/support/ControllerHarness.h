// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/NotificationCenter.h"
#include "support/Fakes.h"
#include "support/ManualMainQueue.h"
#include "wakecup/SleepToggleController.h"

namespace wakecup::testing {

// A controller over fakes and a virtual clock. Build with make(), then start() as the app does.
struct ControllerHarness {
    // Shared by the alert, power, lid, thermal and clamshell fakes, so their calls land in one
    // sequence. It must stay above them: members are initialised in declaration order and those
    // fakes take a copy of this pointer.
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<platform::NotificationCenter> center =
        std::make_shared<platform::NotificationCenter>();
    std::shared_ptr<FakeAlertPresenter> alerts = std::make_shared<FakeAlertPresenter>(log);
    std::shared_ptr<FakeUserNotifications> notifications =
        std::make_shared<FakeUserNotifications>();
    std::shared_ptr<FakeStatusBar> statusBar = std::make_shared<FakeStatusBar>();
    std::shared_ptr<FakeApplication> application = std::make_shared<FakeApplication>();
    std::shared_ptr<FakePowerAssertion> power = std::make_shared<FakePowerAssertion>(log);
    std::shared_ptr<FakeLidSleep> lidSleep = std::make_shared<FakeLidSleep>(log);
    std::shared_ptr<FakeThermalMonitor> thermal = std::make_shared<FakeThermalMonitor>(log);
    std::shared_ptr<FakeSoftwareUpdates> updates = std::make_shared<FakeSoftwareUpdates>();
    std::shared_ptr<FakeClamshell> clamshell = std::make_shared<FakeClamshell>(log);
    std::shared_ptr<FakeDisplaySleep> displays = std::make_shared<FakeDisplaySleep>();
    std::shared_ptr<FakeDefaults> defaults = std::make_shared<FakeDefaults>();
    // Handed over in make(), so a test that wants another wording sets it before that.
    Wording wording = Wording::macOS();
    // Null until make() runs. The state, event and action helpers below dereference it unchecked.
    std::shared_ptr<SleepToggleController> controller;

    // Creates the controller without starting it, which leaves room to adjust the fakes before
    // start(). A second call puts a new controller over the same fakes, whose records carry on.
    SleepToggleController& make() {
        controller = SleepToggleController::create(
            power, lidSleep, thermal, updates, clamshell, displays, 1.5, defaults,
            ControllerPlatform{queue, center, alerts, notifications, statusBar, application,
                               wording});
        return *controller;
    }
    SleepToggleController& started() {
        make();
        controller->start();
        return *controller;
    }

    // Needs a status item to have been added already, since last is null until then and points to
    // the newest one afterwards.
    FakeStatusItem& item() { return *statusBar->last; }
    // Also needs statusBar->withButton to have been true when the item was added; otherwise there
    // is no button to dereference.
    FakeStatusBarButton& button() { return *statusBar->last->fakeButton(); }
    const SleepState& state() const { return controller->state(); }
    SleepState::Mode mode() const { return controller->state().mode; }

    // Delivers a button event to the controller, as the status item does.
    void event(platform::MouseButton button, platform::ButtonEvent::Phase phase) {
        // Goes straight to the controller and does not look at the handler stored in the fake
        // button.
        controller->buttonEvent({button, phase});
    }
    void press() { event(platform::MouseButton::primary, platform::ButtonEvent::Phase::press); }
    void release() { event(platform::MouseButton::primary, platform::ButtonEvent::Phase::release); }
    void click() {
        press();
        release();
    }
    void rightClick() {
        event(platform::MouseButton::secondary, platform::ButtonEvent::Phase::press);
        event(platform::MouseButton::secondary, platform::ButtonEvent::Phase::release);
    }
    // Takes the route of a real menu item through sendAction(), whereas send() below calls the
    // controller directly with an action of the test's choice.
    void choose(const platform::MenuItem& item) { platform::sendAction(item); }
    // Sends `action` as a menu item carrying `object` would.
    void send(std::string_view action, platform::RepresentedObject object) {
        controller->performAction(action, itemWith(object));
    }
    static platform::MenuItem itemWith(platform::RepresentedObject object) {
        return platform::MenuItem{.representedObject = object};
    }
};

}  // namespace wakecup::testing
