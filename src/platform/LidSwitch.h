// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wakecup::platform {

// What logind does when the lid closes, as it is in force now (its effective settings).
struct LidSwitchActions {
    std::string onBattery;        // HandleLidSwitch
    std::string onExternalPower;  // HandleLidSwitchExternalPower
    std::string docked;           // HandleLidSwitchDocked

    // Closing the lid does nothing in every situation.
    bool allIgnored() const {
        return onBattery == "ignore" && onExternalPower == "ignore" && docked == "ignore";
    }
};

// A program that holds logind's "handle-lid-switch" lock in block mode: while it does, logind
// leaves the lid to that program and its own settings change nothing.
struct LidSwitchHolder {
    std::string who;
    std::string why;
    std::uint32_t uid = 0;
    std::uint32_t pid = 0;
    // The holder's executable file name, from the process itself; empty when it cannot be read
    // (then `who` and `why` are all there is to go by).
    std::string program;
};

// logind's side of the lid. Every call blocks and stands alone, so a worker thread may use it.
class LidSwitchState {
  public:
    virtual ~LidSwitchState() = default;
    // Absent when logind cannot be asked.
    virtual std::optional<LidSwitchActions> actions() = 0;
    virtual std::optional<std::vector<LidSwitchHolder>> holders() = 0;
};

// A desktop's own setting that stops a program which holds the lid from acting on lid close.
// What it changes is recorded on disk before it is changed, so a later run can give it back
// after a crash. Called from one worker thread at a time.
class LidSwitchLever {
  public:
    virtual ~LidSwitchLever() = default;
    // Whether this lever speaks for `holder`.
    virtual bool handles(const LidSwitchHolder& holder) const = 0;
    // Records the program's settings, then sets them so that closing the lid does nothing.
    virtual bool engage() = 0;
    // Gives back what engage() (in this run or an earlier one) recorded. True when nothing is
    // left to give back.
    virtual bool release() = 0;
    // Whether what engage() wrote still holds (false: the person or the desktop changed it, or
    // it cannot be read); absent when nothing is engaged.
    virtual std::optional<bool> holds() { return std::nullopt; }
    // The desktop whose lid handling this lever changes, for messages ("KDE's power management").
    virtual std::string desktop() const { return "the desktop's power manager"; }
};

// The lid services of a platform; either part may be empty.
struct LidSwitchServices {
    std::shared_ptr<LidSwitchState> state;
    std::vector<std::shared_ptr<LidSwitchLever>> levers;
};

}  // namespace wakecup::platform
