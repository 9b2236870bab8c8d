// SPDX-License-Identifier: MIT
#include "wakecup/lid/ClamshellMonitor.h"

namespace wakecup {

ClamshellMonitor::ClamshellMonitor(std::shared_ptr<platform::LidSensor> sensor)
    : sensor_(std::move(sensor)) {}

ClamshellMonitor::~ClamshellMonitor() {
    stop();
}

void ClamshellMonitor::setOnLidStateChange(std::function<void(bool isClosed)> handler) {
    onLidStateChange_ = std::move(handler);
}

bool ClamshellMonitor::isLidClosed() const {
    return sensor_->isClosed().value_or(false);
}

void ClamshellMonitor::start() {
    if (subscription_) {
        return;
    }
    // Called on the main thread, where the monitor is destroyed.
    subscription_ = sensor_->subscribe([this, alive = alive_.watch()] {
        if (alive) {
            handleChange();
        }
    });
    if (subscription_) {
        lastKnownState_ = isLidClosed();
    }
}

void ClamshellMonitor::stop() {
    subscription_.reset();
    lastKnownState_.reset();
}

void ClamshellMonitor::handleChange() {
    const bool closed = isLidClosed();
    if (lastKnownState_ == closed) {
        return;
    }
    lastKnownState_ = closed;
    if (onLidStateChange_) {
        onLidStateChange_(closed);
    }
}

}  // namespace wakecup
