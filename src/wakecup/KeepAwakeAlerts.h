#pragma once

#include <string_view>

#include "platform/AlertPresenter.h"
#include "platform/UserNotifications.h"

namespace wakecup::alerts {

// The alerts the controller shows, each built afresh for one showing.
platform::Alert assertionError();
platform::Alert thermalStateError();
// Asks before the closed-lid mode is first used; the first button ("Enable") consents.
platform::Alert thermalWarning();
platform::Alert installError();
// The closed-lid mode cannot be set up because the privileged helper is not at `helperPath`, or
// someone other than root could replace it.
platform::Alert helperMissingError(std::string_view helperPath);
platform::Alert lidSleepEnableError();
platform::Alert lidSleepDisableError();

// A notification request with a fresh random identifier.
platform::NotificationRequest notification(const std::string& title, const std::string& body);

}  // namespace wakecup::alerts
