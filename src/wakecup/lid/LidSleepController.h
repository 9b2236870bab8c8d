// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/AdminShell.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/LidSwitch.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "platform/ToolPaths.h"
#include "wakecup/lid/SudoersRule.h"

namespace wakecup {

// Switches lid-close sleep off and back on, and owns the rule that lets it do so without a
// password. Completions run on the main thread.
class LidSleepControl {
  public:
    using Completion = std::function<void(bool success)>;

    virtual ~LidSleepControl() = default;
    // The service's own record that lid-close sleep is currently switched off by its command.
    virtual bool isEnabled() const = 0;
    // Whether the password-free rule is installed, read from the file system on every call.
    virtual bool isInstalled() const = 0;
    // Whether the privileged helper is in place and replaceable by root only; when it is not,
    // nothing should be installed or asked for.
    virtual bool isHelperInstalled() const { return true; }
    // Where the helper belongs, for messages.
    virtual std::string helperPath() const { return {}; }
    // Installs the rule with administrator rights; returns once the user has answered the
    // prompt, with events going on meanwhile as during an alert.
    virtual bool install() = 0;
    // Queues the command that switches lid-close sleep off. Without the rule, `completion(false)`
    // runs at once; a command overtaken by a newer one never calls its completion.
    virtual void enable(Completion completion) = 0;
    // Queues the command that restores lid-close sleep; same rules as enable().
    virtual void disable(Completion completion) = 0;
    // Waits for queued commands, then restores lid-close sleep synchronously.
    virtual bool disableAndDrain() = 0;
    // Waits for queued commands.
    virtual void drain() = 0;
    // When the last command failed on a desktop's lid handling rather than on the helper: that
    // desktop, for the message. Empty otherwise.
    virtual std::string failedDesktop() const { return {}; }
    // Whether lid-close sleep is still switched off, asked while it should be: another program
    // may take the lid, or the person may change their desktop's lid setting. A program a lever
    // speaks for is taken over on the way. On false, failedDesktop() names who now decides.
    // Dropped when a command overtakes it. Where nothing else can decide, true at once.
    virtual void checkInForce(Completion completion) = 0;
};

// Runs `sudo <lid helper> prevent|restore` one command at a time on its own queue and reports each
// result on the main queue, unless a newer command has overtaken it. Main thread only. Create it
// with create(): queued work refers to it weakly.
class LidSleepController final : public LidSleepControl,
                                 public std::enable_shared_from_this<LidSleepController> {
  public:
    // A command still running after this long is ended and counts as failed, so neither the
    // queue nor the stop sequence can wait for ever.
    static constexpr platform::Seconds kCommandTimeout{30.0};

    static std::shared_ptr<LidSleepController> create(
        platform::ToolPaths paths, std::shared_ptr<platform::FileSystem> fileSystem,
        std::shared_ptr<platform::AdminShell> adminShell,
        std::shared_ptr<platform::MainQueue> mainQueue,
        platform::Seconds commandTimeout = kCommandTimeout,
        platform::LidSwitchServices lidSwitch = {});
    // With a rule whose user name source the caller chose.
    static std::shared_ptr<LidSleepController> create(
        SudoersRule rule, std::shared_ptr<platform::MainQueue> mainQueue,
        platform::Seconds commandTimeout = kCommandTimeout,
        platform::LidSwitchServices lidSwitch = {});

    LidSleepController(const LidSleepController&) = delete;
    LidSleepController& operator=(const LidSleepController&) = delete;

    bool isEnabled() const override { return isEnabled_; }
    bool isInstalled() const override { return rule_.isInstalled(); }
    bool isHelperInstalled() const override { return rule_.isHelperInstalled(); }
    std::string helperPath() const override { return rule_.paths().lidHelper; }
    bool install() override { return rule_.install(); }
    void enable(Completion completion) override;
    void disable(Completion completion) override;
    bool disableAndDrain() override;
    void drain() override;
    std::string failedDesktop() const override { return failedDesktop_; }
    void checkInForce(Completion completion) override;

    std::int64_t commandGeneration() const { return commandGeneration_; }

  private:
    struct Command {
        std::string sudo;
        std::string lidHelper;
        platform::Seconds timeout;
        platform::LidSwitchServices lidSwitch;
    };
    // What a command did: whether it succeeded, and the record of lid-close sleep it leaves
    // (absent: the record stays as it was).
    struct Outcome {
        bool ok = false;
        std::optional<bool> lidSleepDisabled;
        std::string failedDesktop;
    };

    LidSleepController(SudoersRule rule, std::shared_ptr<platform::MainQueue> mainQueue,
                       platform::Seconds commandTimeout, platform::LidSwitchServices lidSwitch);

    void runHelperCommand(bool disableSleep, Completion completion);
    void record(const Outcome& outcome);
    // Run on the queue; they touch nothing of the service.
    static Outcome runSudoHelper(const Command& command, bool disableSleep);
    static Outcome prevent(const Command& command);
    static Outcome restore(const Command& command);
    static Outcome check(const Command& command);
    // Gives back every lever's record; true when none is left.
    static bool releaseLevers(const platform::LidSwitchServices& lidSwitch);

    SudoersRule rule_;
    std::shared_ptr<platform::MainQueue> mainQueue_;
    Command command_;
    bool isEnabled_ = false;
    std::string failedDesktop_;
    std::int64_t commandGeneration_ = 0;
    // Last member: destroyed first, so work still queued finishes while the rest is intact.
    platform::SerialQueue helperQueue_{"wakecup.lidhelper"};
};

}  // namespace wakecup
