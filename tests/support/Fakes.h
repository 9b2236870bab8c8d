// SPDX-License-Identifier: MIT
#pragma once

// Recording fakes of the platform interfaces and of the controller's services.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AlertPresenter.h"
#include "platform/Defaults.h"
#include "platform/IdleSleepLock.h"
#include "platform/StatusBar.h"
#include "platform/UserActivity.h"
#include "platform/UserNotifications.h"
#include "wakecup/PowerAssertion.h"
#include "wakecup/lid/ClamshellMonitor.h"
#include "wakecup/lid/DisplaySleeper.h"
#include "wakecup/lid/LidSleepController.h"
#include "wakecup/lid/ThermalMonitor.h"
#include "wakecup/updates/SparkleUpdateController.h"

namespace wakecup::testing {

// An ordered record of calls shared by the fakes, so tests can check sequences across services.
using CallLog = std::vector<std::string>;

// Writes "<prefix><call>" ("power.acquire") to a shared call log, when the fake was given one.
class CallRecorder {
  protected:
    // The prefix brings its own separator, as in "alert:" or "power.", because record() joins the
    // two parts as they are. A null log turns recording off.
    CallRecorder(std::string prefix, std::shared_ptr<CallLog> log)
        : prefix_(std::move(prefix)), log_(std::move(log)) {}
    void record(const std::string& call) const {
        if (log_) {
            log_->push_back(prefix_ + call);
        }
    }

  private:
    std::string prefix_;
    std::shared_ptr<CallLog> log_;
};

class FakeIdleSleepLock final : public platform::IdleSleepLock {
  public:
    bool acquire(const std::string& reason) override {
        // Noted before the refusal, so the list counts attempts and not locks held.
        acquires.push_back(reason);
        if (refuse) {
            return false;
        }
        held = true;
        return true;
    }
    void release() override {
        // Counts calls made while nothing is held as well.
        ++releases;
        held = false;
    }
    void setOnLost(std::function<void()> handler) override { onLost = std::move(handler); }

    // The platform lost the lock on its own.
    void lose() {
        // Cleared before the handler runs, so a handler that acquires again leaves held true
        // afterwards.
        held = false;
        if (onLost) {
            onLost();
        }
    }

    bool refuse = false;
    bool held = false;
    std::vector<std::string> acquires;
    int releases = 0;
    std::function<void()> onLost;
};

class FakeUserActivity final : public platform::UserActivity {
  public:
    bool declareUserActivity(std::string_view reason) override {
        // Stores a string of its own, because the view may not outlive the call.
        declarations.emplace_back(reason);
        return true;
    }
    std::vector<std::string> declarations;
};

class FakeDefaults final : public platform::Defaults {
  public:
    std::optional<platform::DefaultsValue> object(std::string_view key) const override {
        // The map compares std::string keys only, so the view has to be converted for the lookup.
        auto it = values.find(std::string(key));
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    void set(std::string_view key, platform::DefaultsValue value) override {
        // Copies the value before the next line moves it away; swapping the two lines would record
        // a moved-from value.
        writes.emplace_back(std::string(key), value);
        values[std::string(key)] = std::move(value);
    }
    // A test can fill this directly to play stored settings; such entries do not appear in writes.
    std::map<std::string, platform::DefaultsValue> values;
    std::vector<std::pair<std::string, platform::DefaultsValue>> writes;
};

// Answers alerts from a script (default: accept) and records what was shown.
class FakeAlertPresenter final : public platform::AlertPresenter, private CallRecorder {
  public:
    explicit FakeAlertPresenter(std::shared_ptr<CallLog> log = nullptr)
        : CallRecorder("alert:", std::move(log)) {}
    platform::AlertResponse runModal(const platform::Alert& alert) override {
        // Recorded before whileShown runs, so the callback already finds the alert in shown and in
        // the log.
        shown.push_back(alert);
        record(alert.messageText);
        if (whileShown) {
            whileShown(alert);  // the nested event loop of a modal alert
        }
        // The answer is picked after whileShown. If that callback brings up a second alert, the
        // inner one takes the first scripted response and the outer one the next.
        if (!responses.empty()) {
            const auto response = responses.front();
            responses.pop_front();
            return response;
        }
        return platform::AlertResponse::accept;
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const auto& a : shown) {
            result.push_back(a.messageText);
        }
        return result;
    }
    std::vector<platform::Alert> shown;
    std::deque<platform::AlertResponse> responses;
    std::function<void(const platform::Alert&)> whileShown;
};

class FakeUserNotifications final : public platform::UserNotifications {
  public:
    void requestPermission() override { ++permissionRequests; }
    void add(const platform::NotificationRequest& request) override { requests.push_back(request); }
    int permissionRequests = 0;
    std::vector<platform::NotificationRequest> requests;
};

class FakeStatusBarButton final : public platform::StatusBarButton {
  public:
    void setHandler(std::weak_ptr<platform::StatusItemHandler> h) override {
        // Held weakly, so the fake does not keep the handler alive; a test has to lock it before
        // use.
        handler = std::move(h);
    }
    void setToolTip(const std::string& text) override { toolTip = text; }
    void setAccessibilityLabel(const std::string& text) override { accessibilityLabel = text; }
    void addHostedView(std::shared_ptr<platform::HostedView> view, platform::Size size) override {
        hostedView = std::move(view);
        hostedSize = size;
    }

    std::weak_ptr<platform::StatusItemHandler> handler;
    std::string toolTip;
    std::string accessibilityLabel;
    std::shared_ptr<platform::HostedView> hostedView;
    platform::Size hostedSize;
};

class FakeStatusItem final : public platform::StatusItem {
  public:
    // Without a button, button() returns null, which lets a test play a status item that has none.
    explicit FakeStatusItem(bool withButton) {
        if (withButton) {
            button_ = std::make_unique<FakeStatusBarButton>();
        }
    }
    platform::StatusBarButton* button() override { return button_.get(); }
    // The same object as button() returns, but with the recorded fields in reach.
    FakeStatusBarButton* fakeButton() { return button_.get(); }
    bool menuTakesTheClick() const override { return takesTheClick; }
    void showMenu(const platform::Menu& menu) override {
        // Stores the menu before the callback runs, so whileMenuOpen can already look at
        // openedMenus.
        openedMenus.push_back(menu);
        if (whileMenuOpen) {
            whileMenuOpen(menu);
        }
    }

    bool takesTheClick = false;
    // Menus opened through showMenu(), as they were when opened.
    std::vector<platform::Menu> openedMenus;
    // Runs while a menu is open (e.g. to choose an item); showMenu() returns afterwards.
    std::function<void(const platform::Menu&)> whileMenuOpen;

  private:
    std::unique_ptr<FakeStatusBarButton> button_;
};

// Hands out items it keeps observable to the test.
class FakeStatusBar final : public platform::StatusBar {
  public:
    // The caller owns the item and last only observes it, so last dangles once the caller destroys
    // the item. withButton is read here, and changing it later does not affect items already
    // added.
    std::unique_ptr<platform::StatusItem> addStatusItem() override {
        ++itemsAdded;
        auto item = std::make_unique<FakeStatusItem>(withButton);
        last = item.get();
        return item;
    }
    bool withButton = true;
    int itemsAdded = 0;
    FakeStatusItem* last = nullptr;  // owned by the controller
};

class FakeApplication final : public platform::Application {
  public:
    // Only counts, so the test process lives on to check the result.
    void terminate() override { ++terminateCount; }
    int terminateCount = 0;
};

// --- Service fakes --------------------------------------------------------------------------

class FakePowerAssertion final : public PowerAsserting, private CallRecorder {
  public:
    explicit FakePowerAssertion(std::shared_ptr<CallLog> log = nullptr)
        : CallRecorder("power.", std::move(log)) {}
    bool acquire(const std::string& reason) override {
        reasons.push_back(reason);
        record("acquire");
        // A refusal comes after the reason and the log entry, and leaves held as it was.
        if (refuse) {
            return false;
        }
        held = true;
        return true;
    }
    void release() override {
        record("release");
        held = false;
    }
    void setOnLost(std::function<void()> handler) override { onLost = std::move(handler); }
    // The platform lost the held assertion.
    void lose() {
        // Adds nothing to the call log, since no one called the service. held is already false
        // when the handler runs.
        held = false;
        if (onLost) {
            onLost();
        }
    }
    bool refuse = false;
    bool held = false;
    std::vector<std::string> reasons;
    std::function<void()> onLost;
};

// Lid-sleep service whose commands complete when the test says so.
class FakeLidSleep final : public LidSleepControl, private CallRecorder {
  public:
    explicit FakeLidSleep(std::shared_ptr<CallLog> log = nullptr)
        : CallRecorder("lid.", std::move(log)) {}
    bool isEnabled() const override { return enabled; }
    bool isInstalled() const override {
        ++installedChecks;
        return installed;
    }
    bool isHelperInstalled() const override { return helperInstalled; }
    std::string helperPath() const override { return "/usr/libexec/wakecup/wakecup-lid"; }
    bool install() override {
        record("install");
        // Runs before installSucceeds is read, so the callback can still decide how the
        // installation ends.
        if (whileInstalling) {
            whileInstalling();  // the prompt's own event loop
        }
        if (installSucceeds) {
            installed = true;
        }
        return installSucceeds;
    }
    // Only queues the command; enabled changes when the test calls complete(true).
    void enable(Completion completion) override { queue(true, std::move(completion)); }
    void disable(Completion completion) override { queue(false, std::move(completion)); }
    bool disableAndDrain() override {
        record("disableAndDrain");
        // Drops the queued commands without calling their completions, and drain() does the same.
        // Only this method also clears enabled.
        pending.clear();
        enabled = false;
        return true;
    }
    void drain() override {
        record("drain");
        pending.clear();
    }
    std::string failedDesktop() const override { return desktop; }
    void checkInForce(Completion completion) override {
        // Carries the current generation without raising it, so a check does not overtake a
        // command. The leading true just fills a field that completeCheck() does not read.
        checks.push_back({true, generation, std::move(completion)});
    }
    // Answers the oldest check; a command issued since drops it, like the real one.
    void completeCheck(bool inForce, std::string decider = {}) {
        // Needs at least one unanswered check. It is moved out and popped before its completion
        // runs, so the completion may ask for another check.
        auto check = std::move(checks.front());
        checks.pop_front();
        // A check made at generation 3 is dropped without an answer if enable() has since raised
        // the count to 4.
        if (check.generation == generation) {
            // Set before the completion runs, so failedDesktop() already gives the new name there.
            // A check that finds the setting in force keeps the old name.
            if (!inForce) {
                desktop = std::move(decider);
            }
            check.completion(inForce);
        }
    }

    // Completes the oldest pending command. Overtaken commands complete silently, like the real
    // one.
    void complete(bool success) {
        // Needs at least one pending command. Removing it first lets its completion issue a new
        // one.
        auto command = std::move(pending.front());
        pending.pop_front();
        // Applies to overtaken commands too. With enable (1) and disable (2) queued, the first
        // complete(true) sets enabled to true without calling back; the second sets it to false
        // and calls its completion.
        if (success) {
            enabled = command.disableSleep;
        }
        if (command.generation == generation && command.completion) {
            command.completion(success);
        }
    }

    // Serves both pending commands and checks. The generation is the count at the time of the
    // request, and comparing it with the current count shows whether a newer command was issued.
    struct Command {
        bool disableSleep;
        long generation;
        Completion completion;
    };
    bool installed = true;
    bool helperInstalled = true;
    bool installSucceeds = true;
    std::function<void()> whileInstalling;
    bool enabled = false;
    mutable int installedChecks = 0;
    long generation = 0;
    std::deque<Command> pending;
    std::deque<Command> checks;         // checkInForce() calls not yet answered
    std::string desktop;                // failedDesktop()
    std::vector<std::string> commands;  // "enable" / "disable" in issue order

  private:
    // Issue order is recorded right away, whether or not the command is ever completed.
    void queue(bool disableSleep, Completion completion) {
        commands.push_back(disableSleep ? "enable" : "disable");
        record(commands.back());
        // Without an installation the completion gets false before this call returns. Nothing is
        // queued and the generation stays, so there is nothing for complete() to finish.
        if (!installed) {
            if (completion) {
                completion(false);
            }
            return;
        }
        // Raises the count first, so the newest command is the one whose generation equals the
        // member's; the first command gets 1.
        pending.push_back({disableSleep, ++generation, std::move(completion)});
    }
};

class FakeThermalMonitor final : public ThermalMonitoring, private CallRecorder {
  public:
    explicit FakeThermalMonitor(std::shared_ptr<CallLog> log = nullptr)
        : CallRecorder("thermal.", std::move(log)) {}
    void setOnOverheat(std::function<void()> handler) override { onOverheat = std::move(handler); }
    bool isOverheating() const override { return overheating; }
    void start() override {
        record("start");
        // An overheat that is already there is reported from within start(), so the handler must
        // be set before that.
        if (overheating && onOverheat) {
            onOverheat();
        }
    }
    void stop() override { record("stop"); }
    void setWatching(bool value) override { watching = value; }
    // Calls the handler without changing overheating; a test that needs isOverheating() to agree
    // sets the field as well.
    void reportOverheat() {
        if (onOverheat) {
            onOverheat();
        }
    }
    bool overheating = false;
    bool watching = true;
    std::function<void()> onOverheat;
};

class FakeClamshell final : public ClamshellMonitoring, private CallRecorder {
  public:
    explicit FakeClamshell(std::shared_ptr<CallLog> log = nullptr)
        : CallRecorder("clamshell.", std::move(log)) {}
    void setOnLidStateChange(std::function<void(bool)> handler) override {
        onLidStateChange = std::move(handler);
    }
    bool isLidClosed() const override { return closed; }
    void start() override { record("start"); }
    void stop() override { record("stop"); }
    void setLid(bool isClosed) {
        // Setting the state it already has is no change, so the handler hears only of real moves.
        if (closed == isClosed) {
            return;
        }
        // Updated before the handler runs, so isLidClosed() agrees with the argument inside it.
        closed = isClosed;
        if (onLidStateChange) {
            onLidStateChange(isClosed);
        }
    }
    // Writing this directly moves the lid without telling the handler, as when it was already
    // closed before start().
    bool closed = false;
    std::function<void(bool)> onLidStateChange;
};

class FakeDisplaySleep final : public DisplaySleeping {
  public:
    bool hasExternalDisplay() const override { return external; }
    // Counts requests only; neither sleeping nor waking changes external.
    void sleepDisplays() override { ++sleeps; }
    void wakeDisplays() override { ++wakes; }
    bool external = false;
    int sleeps = 0;
    int wakes = 0;
};

class FakeSoftwareUpdates final : public SoftwareUpdateChecking {
  public:
    bool canCheckForUpdates() const override { return canCheck; }
    // Counts the request even while canCheck is false, so a test can tell whether the caller asked
    // first.
    void checkForUpdates() override { ++checks; }
    bool canCheck = false;
    int checks = 0;
};

}  // namespace wakecup::testing
