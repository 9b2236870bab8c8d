// SPDX-License-Identifier: MIT
#include "wakecup/LongPressGesture.h"

namespace wakecup {

LongPressGesture::LongPressGesture(std::shared_ptr<platform::MainQueue> mainQueue)
    : mainQueue_(std::move(mainQueue)) {}

void LongPressGesture::press(std::function<void()> onHold) {
    openedFromLongPress_ = false;
    // A second press without a release drops the pending timer, so one hold at most is waiting.
    timer_.reset();
    timer_ = mainQueue_->scheduleTimer(platform::Seconds(kLongPressDelay), std::move(onHold));
}

bool LongPressGesture::release() {
    timer_.reset();
    if (openedFromLongPress_) {
        openedFromLongPress_ = false;
        return false;
    }
    return true;
}

// Leaves openedFromLongPress_ alone, so the release ending a hold that opened the menu is still no
// click.
void LongPressGesture::cancel() {
    timer_.reset();
}

}  // namespace wakecup
