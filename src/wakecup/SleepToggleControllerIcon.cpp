// Hosting of the icon view in the status item's button.
#include "wakecup/SleepToggleController.h"

namespace wakecup {

void SleepToggleController::hostIconView(platform::StatusBarButton& button) {
    (void)button;  // the view arrives with the icon renderer
}

}  // namespace wakecup
