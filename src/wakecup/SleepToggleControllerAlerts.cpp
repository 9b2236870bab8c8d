// Alerts and the notification. None of these reads or changes the controller's state.
#include "wakecup/KeepAwakeAlerts.h"
#include "wakecup/SleepToggleController.h"

namespace wakecup {

void SleepToggleController::showAssertionError() {
    platform_.alerts->runModal(alerts::assertionError(platform_.wording));
}

void SleepToggleController::showThermalStateError() {
    platform_.alerts->runModal(alerts::thermalStateError(platform_.wording));
}

bool SleepToggleController::showThermalWarning() {
    return platform_.alerts->runModal(alerts::thermalWarning(platform_.wording)) ==
           platform::kAlertFirstButtonReturn;
}

void SleepToggleController::showInstallError() {
    platform_.alerts->runModal(alerts::installError());
}

void SleepToggleController::showLidSleepEnableError() {
    platform_.alerts->runModal(alerts::lidSleepEnableError(platform_.wording));
}

void SleepToggleController::showLidSleepDisableError() {
    platform_.alerts->runModal(alerts::lidSleepDisableError(platform_.wording));
}

void SleepToggleController::sendNotification(const std::string& title, const std::string& body) {
    platform_.userNotifications->add(alerts::notification(title, body));
}

}  // namespace wakecup
