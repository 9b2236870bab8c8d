#include "wakecup/KeepAwakeAlerts.h"

#include "platform/Uuid.h"

namespace wakecup::alerts {

using platform::Alert;
using platform::AlertStyle;

Alert assertionError() {
    return {AlertStyle::warning,
            "Could not keep this Mac awake",
            "wakecup could not create a macOS power assertion.",
            {"OK"},
            std::nullopt};
}

Alert thermalStateError() {
    return {AlertStyle::warning,
            "Mac is too hot for closed-lid Keep Awake",
            "wakecup did not enable lid-close prevention because macOS reports a serious thermal "
            "state. "
            "Try again after the Mac cools down.",
            {"OK"},
            std::nullopt};
}

Alert thermalWarning() {
    return {AlertStyle::warning,
            "Keep Awake with the lid closed?",
            "Running your Mac with the lid closed can cause it to overheat, especially under heavy "
            "load.\n\n"
            "wakecup will monitor your Mac's temperature and automatically turn off Keep Awake if "
            "it gets "
            "too hot.",
            {"Enable", "Cancel"},
            380.0};
}

Alert installError() {
    return {AlertStyle::warning,
            "Could not set up lid-close prevention",
            "wakecup needs administrator access to prevent sleep when the lid is closed. Please "
            "try again "
            "and enter your password when prompted.",
            {"OK"},
            std::nullopt};
}

Alert helperMissingError(std::string_view helperPath) {
    return {AlertStyle::warning,
            "Could not set up lid-close prevention",
            "wakecup's lid helper is not installed: " + std::string(helperPath) +
                " is missing or not owned by root. Install the wakecup package to use Keep "
                "Awake with the lid closed (build it with scripts/package.sh, then run: sudo apt "
                "install ./build/package/wakecup_*.deb).",
            {"OK"},
            std::nullopt};
}

Alert lidSleepEnableError() {
    return {AlertStyle::warning,
            "Could not prevent lid-close sleep",
            "wakecup could not run pmset successfully. Keep Awake is still on, but closing the lid "
            "may put "
            "this Mac to sleep.",
            {"OK"},
            std::nullopt};
}

Alert lidSleepDisableError() {
    return {AlertStyle::critical,
            "Could not restore lid-close sleep",
            "wakecup could not run pmset successfully. To restore normal lid behavior, run: sudo "
            "pmset -a "
            "disablesleep 0",
            {"OK"},
            std::nullopt};
}

platform::NotificationRequest notification(const std::string& title, const std::string& body) {
    return {platform::makeRandomUuid(), title, body};
}

}  // namespace wakecup::alerts
