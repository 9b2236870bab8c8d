// SPDX-License-Identifier: MIT
#include "app/LinuxWording.h"

#include "platform/ShellWord.h"

// Where a person gets the package: the project's page.
#ifndef WAKECUP_PACKAGE_ADDRESS
#error "WAKECUP_PACKAGE_ADDRESS comes from packaging/CMakeLists.txt"
#endif

namespace wakecup::linux_backend {

// Supplies the English texts that differ on Linux and picks the help line that suits the tray.
// linuxWording fills one Wording, in which the path of the lid helper is the only part that
// varies; helpLine then takes its answer from the Wording it is given. The translator finds texts
// by their exact English form, so a text changed here has to be changed in TextCatalogue.cpp too,
// or it no longer matches its entry there.
Wording linuxWording(const std::string& helperPath) {
    // Designated initializers have to follow the order in which Wording declares its members, and
    // a member not named here keeps its default. A %1 stays in the text as a marker for the name
    // of the desktop that handles the lid. The helper's path is put in at once instead, through
    // shellWord, because it is part of a command to be typed in a shell. keepingAwakeFor ends in a
    // space since the time follows it directly, as in "Keeping the computer awake for 5m".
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
        .keepingAwakeTimeUp = "Keeping the computer awake; the time is up",
        .helpText =
            "Click the tray icon to keep this computer awake. Press and hold, or "
            "right-click, for timer presets.",
        .menuHostHelpText =
            "Double-click the tray icon to keep this computer awake, or click it and choose the "
            "menu's first item; the same menu has the timer presets.",
        .clickHostHelpText =
            "Click the tray icon to keep this computer awake. Right-click it for timer presets.",
        .noTrayHelpText =
            "No tray shows the wakecup cup on this desktop yet. On GNOME, install "
            "gnome-shell-extension-appindicator and turn it on in Extensions; elsewhere, add a "
            "system tray to the panel.",
        .clickTurnsOn = "Turn On Keep Awake",
        .clickTurnsOnClosedLid = "Keep Awake with the Lid Closed",
        .clickTurnsOff = "Turn Off",
    };
}

// Returns a copy of one of four members of `wording`, so the result does not depend on how long
// that object lives.
std::string helpLine(const Wording& wording, TrayGestures gestures) {
    // There is no default label, so a compiler that checks switches over enums can point here when
    // TrayGestures gains a value.
    switch (gestures) {
        case TrayGestures::clickHoldRightClick:
            return wording.helpText;
        case TrayGestures::clickRightClick:
            return wording.clickHostHelpText;
        case TrayGestures::menuOnClick:
            return wording.menuHostHelpText;
        case TrayGestures::none:
            break;
    }
    // Reached for TrayGestures::none, and also for a value outside the enumerators, so the
    // function returns a text in every case.
    return wording.noTrayHelpText;
}

}  // namespace wakecup::linux_backend
