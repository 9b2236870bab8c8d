// SPDX-License-Identifier: MIT
#include "app/LinuxWording.h"

#include <algorithm>

namespace wakecup::linux_backend {

std::string shellWord(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
    });
    if (plain) {
        return word;
    }
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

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
        .lidSleepDisableErrorText =
            "wakecup could not run its lid helper successfully. To restore normal lid behavior, "
            "run: sudo " +
            shellWord(helperPath) + " -a disablesleep 0",
        .overheatNotificationBody =
            "Your computer was getting hot. Keep Awake was disabled for "
            "safety. You can re-enable it when ready.",
        .keepingAwake = "Keeping the computer awake",
        .keepingAwakeFor = "Keeping the computer awake for ",
        .keepingAwakeLidSleepPrevented = "Keeping the computer awake (lid-close sleep prevented)",
        .helpText =
            "Click the tray icon to keep this computer awake. Press and hold, or "
            "right-click, for timer presets.",
    };
}

}  // namespace wakecup::linux_backend
