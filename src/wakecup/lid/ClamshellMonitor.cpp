// SPDX-License-Identifier: MIT
#include "wakecup/lid/ClamshellMonitor.h"

namespace wakecup {

// Watches the lid through the power registry and reports changes of its state to one handler.
// start() acquires the root domain, a notification port and a subscription in that order, then
// records the current state as the baseline. Each relevant message makes handleMessage() read the
// registry again and compare with the last known state. stop() gives everything back and also
// cleans up after a start() that fails partway.
ClamshellMonitor::ClamshellMonitor(std::shared_ptr<platform::PowerRegistry> registry,
                                   std::shared_ptr<platform::MainQueue> mainQueue)
    : registry_(std::move(registry)), mainQueue_(std::move(mainQueue)) {}

ClamshellMonitor::~ClamshellMonitor() {
    stop();
}

void ClamshellMonitor::setOnLidStateChange(std::function<void(bool isClosed)> handler) {
    onLidStateChange_ = std::move(handler);
}

platform::RegistryHandle ClamshellMonitor::copyRootDomain() const {
    return registry_->copyMatchingService(platform::kRootDomainClass);
}

bool ClamshellMonitor::isLidClosed() const {
    platform::RegistryHandle temporary = 0;
    platform::RegistryHandle service = rootDomain_;
    // Before start() there is no kept handle, so one is fetched for this call and released below.
    // The kept handle belongs to the monitor and must not be released here.
    if (service == 0) {
        temporary = copyRootDomain();
        if (temporary == 0) {
            return false;
        }
        service = temporary;
    }
    bool closed = false;
    if (auto value = registry_->createProperty(service, platform::kClamshellStateKey)) {
        // A missing property or one that is not a boolean leaves the answer at open, as does a
        // missing root domain.
        if (const bool* flag = std::get_if<bool>(&*value)) {
            closed = *flag;
        }
    }
    if (temporary != 0) {
        registry_->releaseObject(temporary);
    }
    return closed;
}

void ClamshellMonitor::start() {
    // The port is set only while the monitor is started, so a repeated start() keeps the existing
    // subscription.
    if (notifyPort_) {
        return;
    }
    rootDomain_ = copyRootDomain();
    if (rootDomain_ == 0) {
        stop();
        return;
    }
    auto port = registry_->createNotificationPort();
    if (!port) {
        stop();
        return;
    }
    notifyPort_ = std::move(port);
    notifyPort_->setDispatchQueue(mainQueue_);
    // Delivered on the main queue, where the monitor is destroyed.
    auto callback = [this, alive = alive_.watch()](std::uint32_t messageType, std::uintptr_t) {
        if (alive) {
            handleMessage(messageType);
        }
    };
    if (registry_->addInterestNotification(*notifyPort_, rootDomain_, platform::kGeneralInterest,
                                           std::move(callback),
                                           notification_) != platform::kRegistrySuccess) {
        notification_ = 0;  // nothing to give back for a refused subscription
        stop();
        return;
    }
    // Read after subscribing, so that a change in between is not lost. The handler is not called
    // for this first state.
    lastKnownState_ = isLidClosed();
}

void ClamshellMonitor::stop() {
    // The subscription goes before the port it was added to. Clearing each handle makes a second
    // stop(), such as the destructor's, do nothing.
    if (notification_ != 0) {
        registry_->releaseObject(notification_);
        notification_ = 0;
    }
    notifyPort_.reset();
    if (rootDomain_ != 0) {
        registry_->releaseObject(rootDomain_);
        rootDomain_ = 0;
    }
    lastKnownState_.reset();
}

void ClamshellMonitor::handleMessage(std::uint32_t messageType) {
    if (messageType != platform::kMessageClamshellStateChange) {
        return;
    }
    const bool closed = isLidClosed();
    // Repeated messages for one state are dropped: starting from open, the readings closed,
    // closed, open call the handler twice. An empty last state equals neither value.
    if (lastKnownState_ == closed) {
        return;
    }
    // Stored before the handler runs, so a stop() called from inside it still leaves the state
    // empty.
    lastKnownState_ = closed;
    if (onLidStateChange_) {
        onLidStateChange_(closed);
    }
}

}  // namespace wakecup
