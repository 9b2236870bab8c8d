// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/DisplayList.h"
#include "platform/SerialQueue.h"
#include "platform/UserActivity.h"

namespace wakecup {

// Puts the displays to sleep and wakes them.
class DisplaySleeping {
  public:
    virtual ~DisplaySleeping() = default;
    // True when an online display is not built in.
    virtual bool hasExternalDisplay() const = 0;
    // Starts putting the displays to sleep without waiting for it.
    virtual void sleepDisplays() = 0;
    virtual void wakeDisplays() = 0;
};

// Sleeps the displays with `<lid helper> sleep-displays` on a queue of its own and wakes them by
// declaring user activity. Main thread only.
class DisplaySleeper final : public DisplaySleeping {
  public:
    static constexpr std::string_view kUserActivityName = "wakecup lid opened";
    // A display-sleep command still running after this long is ended.
    static constexpr platform::Seconds kCommandTimeout{30.0};
    // The most online displays looked at.
    static constexpr std::size_t kMaxOnlineDisplays = 16;

    DisplaySleeper(std::string lidHelper, std::shared_ptr<platform::DisplayList> displays,
                   std::shared_ptr<platform::UserActivity> userActivity,
                   platform::Seconds commandTimeout = kCommandTimeout);
    ~DisplaySleeper() override;
    DisplaySleeper(const DisplaySleeper&) = delete;
    DisplaySleeper& operator=(const DisplaySleeper&) = delete;

    // Looks at the first 16 online displays at most; false when the list cannot be had.
    bool hasExternalDisplay() const override;
    void sleepDisplays() override;
    // One user-activity declaration.
    void wakeDisplays() override;

  private:
    std::string lidHelper_;
    std::shared_ptr<platform::DisplayList> displays_;
    std::shared_ptr<platform::UserActivity> userActivity_;
    platform::Seconds commandTimeout_;
    std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
    // Last member: destroyed first.
    platform::SerialQueue queue_{"wakecup.displaysleep"};
};

}  // namespace wakecup
