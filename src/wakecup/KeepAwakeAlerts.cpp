// SPDX-License-Identifier: MIT
#include "wakecup/KeepAwakeAlerts.h"

#include "platform/Uuid.h"

// Where a person gets the package: the project's page.
#ifndef WAKECUP_PACKAGE_ADDRESS
#error "WAKECUP_PACKAGE_ADDRESS comes from packaging/CMakeLists.txt"
#endif

namespace wakecup::alerts {

using platform::Alert;
using platform::AlertStyle;

// Builds the alerts and notification requests as plain values; nothing here shows them or keeps
// state. The controller passes each alert to its presenter and acts on the answer. Texts that vary
// by platform come from `wording`, while the rest are fixed here. Only thermalWarning() offers a
// choice; the others have a single "OK" that answers `accept`.
Alert assertionError(const Wording& wording) {
    return {AlertStyle::warning,
            wording.assertionErrorTitle,
            wording.assertionErrorText,
            {{"OK", platform::AlertResponse::accept}},
            std::nullopt};
}

Alert thermalStateError(const Wording& wording) {
    return {AlertStyle::warning,
            wording.thermalStateErrorTitle,
            wording.thermalStateErrorText,
            {{"OK", platform::AlertResponse::accept}},
            std::nullopt};
}

// The controller goes on to install only on `accept`; any other answer refuses the mode as
// declined and restores the previous one.
Alert thermalWarning(const Wording& wording) {
    return {
        AlertStyle::warning,
        "Keep Awake with the lid closed?",
        wording.thermalWarningText,
        {{"Enable", platform::AlertResponse::accept}, {"Cancel", platform::AlertResponse::cancel}},
        380.0};
}

Alert installError() {
    return {AlertStyle::warning,
            "Could not set up lid-close prevention",
            "wakecup needs administrator access to prevent sleep when the lid is closed. Please "
            "try again "
            "and enter your password when prompted.",
            {{"OK", platform::AlertResponse::accept}},
            std::nullopt};
}

Alert helperMissingError(std::string_view helperPath) {
    // The address macro must expand to a string literal, because it is joined to its neighbours at
    // compile time.
    return {AlertStyle::warning,
            "Could not set up lid-close prevention",
            "wakecup's lid helper is not installed: " + std::string(helperPath) +
                " is missing or not owned by root. To use Keep Awake with the lid closed, install "
                "the wakecup package from " WAKECUP_PACKAGE_ADDRESS ".",
            {{"OK", platform::AlertResponse::accept}},
            std::nullopt};
}

Alert lidSleepEnableError(const Wording& wording, const std::string& desktop) {
    auto text = wording.lidSleepEnableErrorText;
    // Without both a desktop name and a text for it, the general text stays.
    if (!desktop.empty() && !wording.lidSleepDesktopErrorText.empty()) {
        text = wording.lidSleepDesktopErrorText;
        // Replaces only the first marker, two characters long: with `desktop` "Foo", "%1 handles
        // the lid" becomes "Foo handles the lid". A text without the marker is shown unchanged.
        if (const auto at = text.find("%1"); at != std::string::npos) {
            text.replace(at, 2, desktop);
        }
    }
    return {AlertStyle::warning,
            "Could not prevent lid-close sleep",
            std::move(text),
            {{"OK", platform::AlertResponse::accept}},
            std::nullopt};
}

Alert lidSleepDisableError(const Wording& wording) {
    return {AlertStyle::critical,
            "Could not restore lid-close sleep",
            wording.lidSleepDisableErrorText,
            {{"OK", platform::AlertResponse::accept}},
            std::nullopt};
}

// Repeating the same title and body still yields a distinct request.
platform::NotificationRequest notification(const std::string& title, const std::string& body) {
    return {platform::makeRandomUuid(), title, body};
}

}  // namespace wakecup::alerts
