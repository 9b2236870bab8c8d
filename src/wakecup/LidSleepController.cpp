/*
 * Turns lid-close sleep off and on by running pmset through sudo on a queue of its own. enable()
 * and disable() return without waiting; the result travels back over the main queue, where
 * isEnabled_ is updated and the completion runs. Commands are numbered, and a result that is no
 * longer the latest is dropped. disableAndDrain() instead blocks until its command has finished.
 */
#include "wakecup/LidSleepController.h"

#include "platform/Process.h"

namespace wakecup {

std::shared_ptr<LidSleepController> LidSleepController::create(
    platform::ToolPaths paths, std::shared_ptr<platform::FileSystem> fileSystem,
    std::shared_ptr<platform::AdminShell> adminShell,
    std::shared_ptr<platform::MainQueue> mainQueue, platform::Seconds commandTimeout) {
    return create(SudoersRule(std::move(paths), std::move(fileSystem), std::move(adminShell)),
                  std::move(mainQueue), commandTimeout);
}

std::shared_ptr<LidSleepController> LidSleepController::create(
    SudoersRule rule, std::shared_ptr<platform::MainQueue> mainQueue,
    platform::Seconds commandTimeout) {
    return std::shared_ptr<LidSleepController>(
        new LidSleepController(std::move(rule), std::move(mainQueue), commandTimeout));
}

// command_ reads the paths from rule_, since the parameter has been moved from by then; rule_ must
// therefore be declared before command_.
LidSleepController::LidSleepController(SudoersRule rule,
                                       std::shared_ptr<platform::MainQueue> mainQueue,
                                       platform::Seconds commandTimeout)
    : rule_(std::move(rule)),
      mainQueue_(std::move(mainQueue)),
      command_{rule_.paths().sudo, rule_.paths().pmset, commandTimeout} {}

void LidSleepController::enable(Completion completion) {
    runPmset(true, std::move(completion));
}

void LidSleepController::disable(Completion completion) {
    runPmset(false, std::move(completion));
}

void LidSleepController::runPmset(bool disableSleep, Completion completion) {
    // Without the rule no command is queued: the completion gets false before this call returns,
    // and an earlier command still in flight keeps its number and reports normally.
    if (!isInstalled()) {
        if (completion) {
            completion(false);
        }
        return;
    }
    // If enable() takes 1 and disable() takes 2 before the first result arrives, both commands
    // run, but result 1 is dropped and its completion is never called.
    const auto generation = ++commandGeneration_;
    // The work item holds copies of what it needs, never the service: the last reference to the
    // service must not be dropped on its own queue's thread.
    pmsetQueue_.async([weak = weak_from_this(), mainQueue = mainQueue_, command = command_,
                       disableSleep, generation, completion = std::move(completion)]() mutable {
        const bool ok = runSudoPmset(command, disableSleep);
        mainQueue->async([weak = std::move(weak), disableSleep, generation, ok,
                          completion = std::move(completion)] {
            auto self = weak.lock();
            if (!self || self->commandGeneration_ != generation) {
                return;  // overtaken by a newer command, or the service is gone
            }
            if (ok) {
                self->isEnabled_ = disableSleep;
            }
            if (completion) {
                completion(ok);
            }
        });
    });
}

bool LidSleepController::disableAndDrain() {
    // Overtakes commands still in flight, so a late result from enable() cannot set isEnabled_
    // again after this.
    ++commandGeneration_;
    if (!isInstalled()) {
        // With the rule gone nothing can be undone: that is success if the mode was off, failure
        // if it was on.
        const bool wasEnabled = isEnabled_;
        isEnabled_ = false;
        return !wasEnabled;
    }
    bool ok = false;
    pmsetQueue_.sync([this, &ok] { ok = runSudoPmset(command_, false); });
    if (ok) {
        isEnabled_ = false;
    }
    return ok;
}

void LidSleepController::drain() {
    // An empty item is enough to wait for earlier work, as long as the queue runs in order.
    pmsetQueue_.sync([] {});
}

bool LidSleepController::runSudoPmset(const Command& command, bool disableSleep) {
    const auto result = platform::runProcess(
        command.sudo, {command.pmset, "-a", "disablesleep", disableSleep ? "1" : "0"},
        command.timeout);
    return result.succeeded();
}

}  // namespace wakecup
