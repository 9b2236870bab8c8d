// Hosting of the icon view in the status item's button.
#include "wakecup/SleepToggleController.h"
#include "wakecup/icon/StatusIconView.h"

namespace wakecup {

void SleepToggleController::hostIconView(platform::StatusBarButton& button) {
    auto view = std::make_shared<StatusIconView>(iconModel_, clockOf(platform_.mainQueue));
    button.addHostedView(view, platform::Size{kIconHostSize, kIconHostSize});
    iconView_ = std::move(view);
}

}  // namespace wakecup
