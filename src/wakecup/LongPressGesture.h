// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

#include "platform/MainQueue.h"

namespace wakecup {

inline constexpr double kLongPressDelay = 0.45;

// Press and hold on the status item. A press arms a timer; when it fires before the release, the
// owner opens the menu and the release that follows is not a click. Main thread only.
class LongPressGesture {
  public:
    explicit LongPressGesture(std::shared_ptr<platform::MainQueue> mainQueue);
    LongPressGesture(const LongPressGesture&) = delete;
    LongPressGesture& operator=(const LongPressGesture&) = delete;

    // The button went down: forgets an earlier hold and calls `onHold` after the delay, unless
    // released or cancelled first.
    void press(std::function<void()> onHold);
    // The hold has opened the menu: the release that ends it is not a click.
    void openedMenu() { openedFromLongPress_ = true; }
    // The button came up. True when that completes a click; false when it ends a hold that opened
    // the menu.
    bool release();
    // No hold fires any more (the menu opened another way, or the owner stops).
    void cancel();

  private:
    std::shared_ptr<platform::MainQueue> mainQueue_;
    std::unique_ptr<platform::Timer> timer_;
    bool openedFromLongPress_ = false;
};

}  // namespace wakecup
