// SPDX-License-Identifier: MIT
#include "wakecup/PowerAssertion.h"

namespace wakecup {

PowerAssertion::PowerAssertion(std::shared_ptr<platform::IdleSleepLock> lock)
    : lock_(std::move(lock)) {}

PowerAssertion::~PowerAssertion() {
    if (onLost_) {
        lock_->setOnLost({});  // it must not call into a destroyed object
    }
}

bool PowerAssertion::acquire(const std::string& reason) {
    if (held_) {
        return true;  // already held; it keeps the reason it was taken with
    }
    held_ = lock_->acquire(reason);
    return held_;
}

void PowerAssertion::release() {
    if (!held_) {
        return;
    }
    lock_->release();
    held_ = false;
}

void PowerAssertion::setOnLost(std::function<void()> onLost) {
    onLost_ = std::move(onLost);
    lock_->setOnLost([this] {
        if (!held_) {
            return;  // already given back
        }
        held_ = false;
        if (onLost_) {
            onLost_();
        }
    });
}

}  // namespace wakecup
