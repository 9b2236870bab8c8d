// SPDX-License-Identifier: MIT
#include "wakecup/Wording.h"

#include "wakecup/ContentView.h"

namespace wakecup {

Wording Wording::macOS() {
    return Wording{
        .assertionReason = "wakecup is keeping this Mac awake",
        .assertionErrorTitle = "Could not keep this Mac awake",
        .assertionErrorText = "wakecup could not create a macOS power assertion.",
        .thermalStateErrorTitle = "Mac is too hot for closed-lid Keep Awake",
        .thermalStateErrorText =
            "wakecup did not enable lid-close prevention because macOS reports a serious thermal "
            "state. Try again after the Mac cools down.",
        .thermalWarningText =
            "Running your Mac with the lid closed can cause it to overheat, especially under heavy "
            "load.\n\nwakecup will monitor your Mac's temperature and automatically turn off Keep "
            "Awake if it gets too hot.",
        .lidSleepEnableErrorText =
            "wakecup could not run pmset successfully. Keep Awake is still on, but closing the lid "
            "may put this Mac to sleep.",
        .lidSleepDesktopErrorText = {},  // pmset is all there is
        .lidSleepDisableErrorText =
            "wakecup could not run pmset successfully. To restore normal lid behavior, run: sudo "
            "pmset -a disablesleep 0",
        // pmset's setting is the only one: nothing else can take the lid back.
        .lidSleepLostTitle = {},
        .lidSleepLostText = {},
        .lidSleepLostSettingsText = {},
        .overheatNotificationBody =
            "Your Mac was getting hot. Keep Awake was disabled for safety. "
            "You can re-enable it when ready.",
        .keepingAwake = "Keeping Mac awake",
        .keepingAwakeFor = "Keeping Mac awake for ",
        .keepingAwakeLidSleepPrevented = "Keeping Mac awake (lid-close sleep prevented)",
        .keepingAwakeWhileHeld = "Keeping Mac awake while a command runs",
        .keepingAwakeTimeUp = "Keeping Mac awake; the time is up",
        .helpText = ContentView::helpText,
        .menuHostHelpText = ContentView::helpText,
        .clickHostHelpText = ContentView::helpText,
        .noTrayHelpText = ContentView::helpText,
        .clickTurnsOn = "Turn On Keep Awake",
        .clickTurnsOnClosedLid = "Keep Awake with the Lid Closed",
        .clickTurnsOff = "Turn Off Keep Awake",
    };
}

}  // namespace wakecup
