// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "platform/AlertPresenter.h"
#include "platform/UserNotifications.h"
#include "wakecup/Wording.h"

namespace wakecup::alerts {

// The alerts the controller shows, each built afresh for one showing, in the platform's wording.
platform::Alert assertionError(const Wording& wording);
platform::Alert thermalStateError(const Wording& wording);
// Asks before the closed-lid mode is first used; "Enable" accepts, "Cancel" cancels.
platform::Alert thermalWarning(const Wording& wording);
platform::Alert installError();
// The closed-lid mode cannot be set up because the privileged helper is not at `helperPath`, or
// someone other than root could replace it.
platform::Alert helperMissingError(std::string_view helperPath);
// `desktop`: the desktop whose lid handling stopped it; empty when the helper did.
platform::Alert lidSleepEnableError(const Wording& wording, const std::string& desktop = {});
platform::Alert lidSleepDisableError(const Wording& wording);

// The same alerts in the macOS wording.
inline platform::Alert assertionError() {
    return assertionError(Wording::macOS());
}
inline platform::Alert thermalStateError() {
    return thermalStateError(Wording::macOS());
}
inline platform::Alert thermalWarning() {
    return thermalWarning(Wording::macOS());
}
inline platform::Alert lidSleepEnableError() {
    return lidSleepEnableError(Wording::macOS());
}
inline platform::Alert lidSleepDisableError() {
    return lidSleepDisableError(Wording::macOS());
}

// A notification request with a fresh random identifier.
platform::NotificationRequest notification(const std::string& title, const std::string& body);

}  // namespace wakecup::alerts
