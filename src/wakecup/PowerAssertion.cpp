// SPDX-License-Identifier: MIT
#include "wakecup/PowerAssertion.h"

namespace wakecup {

PowerAssertion::PowerAssertion(std::shared_ptr<platform::PowerManagement> powerManagement)
    : powerManagement_(std::move(powerManagement)) {}

PowerAssertion::~PowerAssertion() {
    if (onLost_) {
        powerManagement_->setOnAssertionLost({});  // it must not call into a destroyed object
    }
}

bool PowerAssertion::acquire(const std::string& reason) {
    if (assertionID_ != 0) {
        return true;  // already held; it keeps the name it was created with
    }
    auto status =
        powerManagement_->createAssertion(platform::kAssertionTypePreventUserIdleSystemSleep,
                                          platform::kAssertionLevelOn, reason, assertionID_);
    if (status == platform::kPowerSuccess) {
        return true;
    }
    assertionID_ = 0;
    return false;
}

void PowerAssertion::release() {
    if (assertionID_ == 0) {
        return;
    }
    powerManagement_->releaseAssertion(assertionID_);
    assertionID_ = 0;
}

void PowerAssertion::setOnLost(std::function<void()> onLost) {
    onLost_ = std::move(onLost);
    powerManagement_->setOnAssertionLost([this](platform::AssertionID lost) {
        if (lost == 0 || lost != assertionID_) {
            return;  // not ours, or already given back
        }
        assertionID_ = 0;
        if (onLost_) {
            onLost_();
        }
    });
}

}  // namespace wakecup
