// SPDX-License-Identifier: MIT
#include "wakecup/lid/DisplaySleeper.h"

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
    std::array<platform::DisplayID, platform::kMaxOnlineDisplays> online{};
    std::uint32_t count = 0;
    if (displays_->onlineDisplayList(online, count) != platform::kDisplaySuccess) {
        return false;
    }
    const auto examined = std::min<std::uint32_t>(count, platform::kMaxOnlineDisplays);
    for (std::uint32_t i = 0; i < examined; ++i) {
        if (!displays_->isBuiltin(online[i])) {
            return true;
        }
    }
    return false;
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
