// SPDX-License-Identifier: MIT
#include "wakecup/lid/DisplaySleeper.h"

#include <algorithm>

#include "platform/Process.h"

namespace wakecup {

DisplaySleeper::DisplaySleeper(std::string lidHelper,
                               std::shared_ptr<platform::DisplayList> displays,
                               std::shared_ptr<platform::UserActivity> userActivity,
                               platform::Seconds commandTimeout)
    : lidHelper_(std::move(lidHelper)),
      displays_(std::move(displays)),
      userActivity_(std::move(userActivity)),
      commandTimeout_(commandTimeout) {}

DisplaySleeper::~DisplaySleeper() {
    // Commands that have not started yet are not run; one already running is waited for.
    closing_->store(true);
}

bool DisplaySleeper::hasExternalDisplay() const {
    const auto online = displays_->onlineDisplays();
    if (!online) {
        return false;
    }
    const auto examined = std::min(online->size(), kMaxOnlineDisplays);
    return std::any_of(online->begin(), online->begin() + static_cast<std::ptrdiff_t>(examined),
                       [](const platform::OnlineDisplay& display) { return !display.builtIn; });
}

void DisplaySleeper::sleepDisplays() {
    queue_.async([lidHelper = lidHelper_, timeout = commandTimeout_, closing = closing_] {
        if (closing->load()) {
            return;
        }
        platform::runProcess(lidHelper, {"sleep-displays"}, timeout);
    });
}

void DisplaySleeper::wakeDisplays() {
    userActivity_->declareUserActivity(kUserActivityName);
}

}  // namespace wakecup
