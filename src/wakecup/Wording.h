// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace wakecup {

// The texts that name the machine, its operating system or its tools; everything else the
// program says is the same on every platform. A plain value the back end supplies.
struct Wording {
    // The idle-sleep assertion's name, which the system shows in its own list of locks.
    std::string assertionReason;
    std::string assertionErrorTitle;
    std::string assertionErrorText;
    std::string thermalStateErrorTitle;
    std::string thermalStateErrorText;
    // The closed-lid warning's two paragraphs.
    std::string thermalWarningText;
    std::string lidSleepEnableErrorText;
    // Ends with the command that restores lid-close sleep by hand.
    std::string lidSleepDisableErrorText;
    // The thermal cut-off's notification.
    std::string overheatNotificationBody;
    // The status item's tooltip while a keep-awake mode is on.
    std::string keepingAwake;
    std::string keepingAwakeFor;  // followed by the time left
    std::string keepingAwakeLidSleepPrevented;
    // The settings panel's help line.
    std::string helpText;

    static Wording macOS();
};

}  // namespace wakecup
