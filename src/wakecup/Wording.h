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
    // The same failure when a desktop's own lid handling is the cause; "%1" names the desktop.
    // Empty: lidSleepEnableErrorText serves.
    std::string lidSleepDesktopErrorText;
    // Ends with the command that restores lid-close sleep by hand.
    std::string lidSleepDisableErrorText;
    // Told when the closed-lid mode ends because lid-close sleep is no longer prevented: "%1"
    // names who handles the lid now; the settings text serves when it is the system's own lid
    // settings. Empty: nothing is told (nothing else can take the lid).
    std::string lidSleepLostTitle;
    std::string lidSleepLostText;
    std::string lidSleepLostSettingsText;
    // The thermal cut-off's notification.
    std::string overheatNotificationBody;
    // The status item's tooltip while a keep-awake mode is on.
    std::string keepingAwake;
    std::string keepingAwakeFor;  // followed by the time left
    std::string keepingAwakeLidSleepPrevented;
    // While a hold (a command run under the keep-awake) is in force.
    std::string keepingAwakeWhileHeld;
    // While a timer that has run out waits for an alert to close before the mode ends.
    std::string keepingAwakeTimeUp;
    // The settings panel's help line, where a press can be held.
    std::string helpText;
    // The help line where the host opens the menu on a click and offers no press-and-hold.
    std::string menuHostHelpText;
    // The help line where the host passes a click on but no press-and-hold.
    std::string clickHostHelpText;
    // The help line while nothing shows the icon: how to get a tray.
    std::string noTrayHelpText;
    // The menu's first item where the host opens the menu on a click: what a click does.
    std::string clickTurnsOn;
    std::string clickTurnsOnClosedLid;
    std::string clickTurnsOff;

    static Wording macOS();
};

}  // namespace wakecup
