// Alerts and the notification. None of these reads or changes the controller's state.
#include "wakecup/KeepAwakeAlerts.h"
#include "wakecup/SleepToggleController.h"

namespace wakecup {

int SleepToggleController::runAlert(const platform::Alert& alert) {
    // From here until the step is done, state-changing events wait (see Step).
    if (stepDepth_ > 0) {
        stepShowedAlert_ = true;
    }
    return platform_.alerts->runModal(alert);
}

void SleepToggleController::showAssertionError() {
    runAlert(alerts::assertionError(platform_.wording));
}

void SleepToggleController::showThermalStateError() {
    runAlert(alerts::thermalStateError(platform_.wording));
}

bool SleepToggleController::showThermalWarning() {
    return runAlert(alerts::thermalWarning(platform_.wording)) == platform::kAlertFirstButtonReturn;
}

void SleepToggleController::showInstallError() {
    runAlert(alerts::installError());
}

void SleepToggleController::showLidSleepEnableError() {
    runAlert(alerts::lidSleepEnableError(platform_.wording));
}

void SleepToggleController::showLidSleepDisableError() {
    runAlert(alerts::lidSleepDisableError(platform_.wording));
}

void SleepToggleController::sendNotification(const std::string& title, const std::string& body) {
    platform_.userNotifications->add(alerts::notification(title, body));
}

}  // namespace wakecup
