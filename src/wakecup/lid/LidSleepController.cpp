// SPDX-License-Identifier: MIT
#include "wakecup/lid/LidSleepController.h"

#include <algorithm>

#include "platform/Process.h"

namespace wakecup {

bool LidSleepController::releaseLevers(const platform::LidSwitchServices& lidSwitch) {
    bool ok = true;
    for (const auto& lever : lidSwitch.levers) {
        ok = lever->release() && ok;
    }
    return ok;
}

std::shared_ptr<LidSleepController> LidSleepController::create(
    platform::ToolPaths paths, std::shared_ptr<platform::FileSystem> fileSystem,
    std::shared_ptr<platform::AdminShell> adminShell,
    std::shared_ptr<platform::MainQueue> mainQueue, platform::Seconds commandTimeout,
    platform::LidSwitchServices lidSwitch) {
    return create(SudoersRule(std::move(paths), std::move(fileSystem), std::move(adminShell)),
                  std::move(mainQueue), commandTimeout, std::move(lidSwitch));
}

std::shared_ptr<LidSleepController> LidSleepController::create(
    SudoersRule rule, std::shared_ptr<platform::MainQueue> mainQueue,
    platform::Seconds commandTimeout, platform::LidSwitchServices lidSwitch) {
    auto service = std::shared_ptr<LidSleepController>(new LidSleepController(
        std::move(rule), std::move(mainQueue), commandTimeout, std::move(lidSwitch)));
    // Desktop settings an earlier run changed and could not give back (a crash, a kill) are given
    // back first, with or without the rule: they persist across reboots, unlike logind's.
    if (!service->command_.lidSwitch.levers.empty()) {
        service->helperQueue_.async(
            [lidSwitch = service->command_.lidSwitch] { releaseLevers(lidSwitch); });
    }
    return service;
}

LidSleepController::LidSleepController(SudoersRule rule,
                                       std::shared_ptr<platform::MainQueue> mainQueue,
                                       platform::Seconds commandTimeout,
                                       platform::LidSwitchServices lidSwitch)
    : rule_(std::move(rule)),
      mainQueue_(std::move(mainQueue)),
      command_{rule_.paths().sudo, rule_.paths().lidHelper, commandTimeout, std::move(lidSwitch)} {}

void LidSleepController::enable(Completion completion) {
    runHelperCommand(true, std::move(completion));
}

void LidSleepController::disable(Completion completion) {
    runHelperCommand(false, std::move(completion));
}

void LidSleepController::runHelperCommand(bool disableSleep, Completion completion) {
    if (!isInstalled()) {
        if (completion) {
            completion(false);
        }
        return;
    }
    const auto generation = ++commandGeneration_;
    // The work item holds copies of what it needs, never the service: the last reference to the
    // service must not be dropped on its own queue's thread.
    helperQueue_.async([weak = weak_from_this(), mainQueue = mainQueue_, command = command_,
                        disableSleep, generation, completion = std::move(completion)]() mutable {
        const Outcome outcome = runSudoHelper(command, disableSleep);
        mainQueue->async(
            [weak = std::move(weak), generation, outcome, completion = std::move(completion)] {
                auto self = weak.lock();
                if (!self || self->commandGeneration_ != generation) {
                    return;  // overtaken by a newer command, or the service is gone
                }
                self->record(outcome);
                if (completion) {
                    completion(outcome.ok);
                }
            });
    });
}

bool LidSleepController::disableAndDrain() {
    ++commandGeneration_;
    if (!isInstalled()) {
        const bool wasEnabled = isEnabled_;
        isEnabled_ = false;
        bool released = true;
        helperQueue_.sync([this, &released] { released = releaseLevers(command_.lidSwitch); });
        return !wasEnabled && released;
    }
    Outcome outcome;
    helperQueue_.sync([this, &outcome] { outcome = runSudoHelper(command_, false); });
    record(outcome);
    return outcome.ok;
}

void LidSleepController::record(const Outcome& outcome) {
    failedDesktop_ = outcome.failedDesktop;
    if (outcome.lidSleepDisabled) {
        isEnabled_ = *outcome.lidSleepDisabled;
    }
}

void LidSleepController::drain() {
    helperQueue_.sync([] {});
}

namespace {

platform::ProcessResult runHelper(const std::string& sudo, const std::string& lidHelper,
                                  platform::Seconds timeout, bool disableSleep) {
    return platform::runProcess(sudo, {lidHelper, disableSleep ? "prevent" : "restore"}, timeout);
}

// After a command outlived its time limit the helper under sudo may still have acted, so the
// record follows what logind now has in force. Unknown counts as disabled: a needless restore
// costs nothing, a missed one leaves the lid ignored.
std::optional<bool> observedAfterTimeout(const platform::LidSwitchServices& lidSwitch) {
    if (!lidSwitch.state) {
        return std::nullopt;
    }
    const auto actions = lidSwitch.state->actions();
    return actions ? actions->allIgnored() : true;
}

// A holder no lever speaks for, as the message names it.
std::string holderName(const platform::LidSwitchHolder& holder) {
    std::string name = "\u201c" + (holder.program.empty() ? holder.who : holder.program) + "\u201d";
    if (holder.uid != platform::currentUserId()) {
        name += " in another user's session";
    }
    return name;
}

// Makes sure every program that holds the lid now is one whose lever is engaged and still in
// force, engaging the lever of one that took the lid since. Who decides the lid otherwise, for
// the message; absent when they all are.
std::optional<std::string> takeOverHolders(const platform::LidSwitchServices& lidSwitch) {
    if (!lidSwitch.state) {
        return std::nullopt;
    }
    const auto holders = lidSwitch.state->holders();
    if (!holders) {
        return std::nullopt;  // logind not reachable: its settings are all there is
    }
    for (const auto& holder : *holders) {
        auto lever =
            std::find_if(lidSwitch.levers.begin(), lidSwitch.levers.end(),
                         [&holder](const auto& candidate) { return candidate->handles(holder); });
        if (lever == lidSwitch.levers.end()) {
            return holderName(holder);
        }
        const auto holds = (*lever)->holds();
        if (holds ? !*holds : !(*lever)->engage()) {
            return (*lever)->desktop();
        }
    }
    return std::nullopt;
}

}  // namespace

LidSleepController::Outcome LidSleepController::runSudoHelper(const Command& command,
                                                              bool disableSleep) {
    return disableSleep ? prevent(command) : restore(command);
}

LidSleepController::Outcome LidSleepController::prevent(const Command& command) {
    const auto& lidSwitch = command.lidSwitch;
    // A program that holds logind's lid lock handles the lid itself: logind's settings change
    // nothing while it does, so it must be told through its own setting, or the prevent fails.
    std::vector<platform::LidSwitchLever*> needed;
    if (lidSwitch.state) {
        if (const auto holders = lidSwitch.state->holders()) {
            for (const auto& holder : *holders) {
                auto lever = std::find_if(
                    lidSwitch.levers.begin(), lidSwitch.levers.end(),
                    [&holder](const auto& candidate) { return candidate->handles(holder); });
                if (lever == lidSwitch.levers.end()) {
                    return {false, std::nullopt, holderName(holder)};
                }
                if (std::find(needed.begin(), needed.end(), lever->get()) == needed.end()) {
                    needed.push_back(lever->get());
                }
            }
        }
    }
    for (auto* lever : needed) {
        if (!lever->engage()) {
            releaseLevers(lidSwitch);
            return {false, std::nullopt, lever->desktop()};
        }
    }

    const auto result = runHelper(command.sudo, command.lidHelper, command.timeout, true);
    if (result.timedOut) {
        const auto disabled = observedAfterTimeout(lidSwitch);
        if (disabled == false) {
            releaseLevers(lidSwitch);
        }
        return {false, disabled, {}};
    }
    if (!result.succeeded()) {
        releaseLevers(lidSwitch);
        return {false, std::nullopt, {}};
    }
    if (const auto decider = takeOverHolders(lidSwitch)) {
        // Someone took the lid meanwhile and cannot be taken over: the prevent is not in force,
        // so take it back.
        const auto undone = restore(command);
        return {false, undone.lidSleepDisabled.value_or(true), *decider};
    }
    return {true, true, {}};
}

LidSleepController::Outcome LidSleepController::check(const Command& command) {
    const auto& lidSwitch = command.lidSwitch;
    if (lidSwitch.state) {
        if (const auto actions = lidSwitch.state->actions(); actions && !actions->allIgnored()) {
            return {false, std::nullopt, {}};  // logind's own settings are back
        }
    }
    if (auto decider = takeOverHolders(lidSwitch)) {
        return {false, std::nullopt, std::move(*decider)};
    }
    return {true, std::nullopt, {}};
}

void LidSleepController::checkInForce(Completion completion) {
    if (!command_.lidSwitch.state && command_.lidSwitch.levers.empty()) {
        completion(true);  // the helper's settings are all there is
        return;
    }
    const auto generation = commandGeneration_;
    helperQueue_.async([weak = weak_from_this(), mainQueue = mainQueue_, command = command_,
                        generation, completion = std::move(completion)]() mutable {
        const Outcome outcome = check(command);
        mainQueue->async(
            [weak = std::move(weak), generation, outcome, completion = std::move(completion)] {
                auto self = weak.lock();
                if (!self || self->commandGeneration_ != generation) {
                    return;
                }
                if (!outcome.ok) {
                    self->failedDesktop_ = outcome.failedDesktop;
                }
                completion(outcome.ok);
            });
    });
}

LidSleepController::Outcome LidSleepController::restore(const Command& command) {
    const auto result = runHelper(command.sudo, command.lidHelper, command.timeout, false);
    // Given back whatever the helper did: a lever's record is independent of logind's settings.
    const bool released = releaseLevers(command.lidSwitch);
    if (result.timedOut) {
        return {false, observedAfterTimeout(command.lidSwitch), {}};
    }
    if (!result.succeeded()) {
        return {false, std::nullopt, {}};
    }
    return {released, false, {}};
}

}  // namespace wakecup
