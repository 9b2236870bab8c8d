// SPDX-License-Identifier: MIT
#include "app/LinuxWording.h"

#include "platform/ShellWord.h"

// Where a person gets the package: the project's page.
#ifndef WAKECUP_PACKAGE_ADDRESS
#error "WAKECUP_PACKAGE_ADDRESS comes from packaging/CMakeLists.txt"
#endif

namespace wakecup::linux_backend {

Wording linuxWording(const std::string& helperPath) {
    return Wording{
        .assertionReason = "wakecup is keeping this computer awake",
        .assertionErrorTitle = "Could not keep this computer awake",
        .assertionErrorText =
            "wakecup could not block idle sleep: neither the desktop's power manager nor "
            "systemd-logind accepted the request.",
        .thermalStateErrorTitle = "Computer is too hot for closed-lid Keep Awake",
        .thermalStateErrorText =
            "wakecup did not enable lid-close prevention because the system reports a serious "
            "thermal state. Try again after the computer cools down.",
        .thermalWarningText =
            "Running your computer with the lid closed can cause it to overheat, especially under "
            "heavy load.\n\nwakecup will monitor your computer's temperature and automatically "
            "turn off Keep Awake if it gets too hot.",
        .lidSleepEnableErrorText =
            "wakecup could not run its lid helper successfully. Keep Awake is still on, but "
            "closing the lid may put this computer to sleep.",
        .lidSleepDesktopErrorText =
            "Closing the lid is handled by %1, and wakecup could not set it to do nothing. Keep "
            "Awake is still on, but closing the lid may put this computer to sleep. The lid "
            "action is in the desktop's power settings.",
        .lidSleepDisableErrorText =
            "wakecup could not run its lid helper successfully. To restore normal lid behavior, "
            "run: sudo " +
            platform::shellWord(helperPath) + " restore",
        .lidSleepLostTitle = "Closed-lid Keep Awake ended",
        .lidSleepLostText =
            "Closing the lid is now handled by %1, so it may put this computer to sleep. Keep "
            "Awake is still on. The lid action is in the desktop's power settings.",
        .lidSleepLostSettingsText =
            "The system's lid settings changed, so closing the lid may put this computer to "
            "sleep. Keep Awake is still on.",
        .overheatNotificationBody =
            "Your computer was getting hot. Keep Awake was disabled for "
            "safety. You can re-enable it when ready.",
        .keepingAwake = "Keeping the computer awake",
        .keepingAwakeFor = "Keeping the computer awake for ",
        .keepingAwakeLidSleepPrevented = "Keeping the computer awake (lid-close sleep prevented)",
        .keepingAwakeWhileHeld = "Keeping the computer awake while a command runs",
        .helpText =
            "Click the tray icon to keep this computer awake. Press and hold, or "
            "right-click, for timer presets.",
        .menuHostHelpText =
            "Open the tray icon's menu and choose its first item to keep this computer awake; "
            "the same menu has the timer presets.",
        .clickTurnsOn = "Turn On Keep Awake",
        .clickTurnsOnClosedLid = "Keep Awake with the Lid Closed",
        .clickTurnsOff = "Turn Off",
        .closedLidSkippedTitle = "Closed-lid Keep Awake needs the wakecup package",
        .closedLidSkippedBody =
            "wakecup's lid helper is not installed, so a click goes from Keep Awake straight to "
            "off. To keep the computer awake with the lid closed, install the wakecup package "
            "from " WAKECUP_PACKAGE_ADDRESS ".",
    };
}

}  // namespace wakecup::linux_backend
