// SPDX-License-Identifier: MIT
#include "wakecup/KeepAwakeAlerts.h"

#include "platform/Uuid.h"

namespace wakecup::alerts {

using platform::Alert;
using platform::AlertStyle;

Alert assertionError(const Wording& wording) {
    return {AlertStyle::warning,
            wording.assertionErrorTitle,
            wording.assertionErrorText,
            {"OK"},
            std::nullopt};
}

Alert thermalStateError(const Wording& wording) {
    return {AlertStyle::warning,
            wording.thermalStateErrorTitle,
            wording.thermalStateErrorText,
            {"OK"},
            std::nullopt};
}

Alert thermalWarning(const Wording& wording) {
    return {AlertStyle::warning,
            "Keep Awake with the lid closed?",
            wording.thermalWarningText,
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

Alert lidSleepEnableError(const Wording& wording) {
    return {AlertStyle::warning,
            "Could not prevent lid-close sleep",
            wording.lidSleepEnableErrorText,
            {"OK"},
            std::nullopt};
}

Alert lidSleepDisableError(const Wording& wording) {
    return {AlertStyle::critical,
            "Could not restore lid-close sleep",
            wording.lidSleepDisableErrorText,
            {"OK"},
            std::nullopt};
}

platform::NotificationRequest notification(const std::string& title, const std::string& body) {
    return {platform::makeRandomUuid(), title, body};
}

}  // namespace wakecup::alerts
