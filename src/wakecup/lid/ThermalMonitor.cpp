// SPDX-License-Identifier: MIT
#include "wakecup/lid/ThermalMonitor.h"

namespace wakecup {

// Turns thermal-change notifications into calls of one overheat handler. A notification is carried
// to the main queue, where the state is read afresh through the provider, and the handler runs if
// that state is serious or critical. start() creates the token that marks observation as running
// and stop() drops it, so work still queued with a weak watch does nothing. The same token,
// together with the watching flag, decides whether the source looks for changes.
ThermalMonitor::ThermalMonitor(StateProvider stateProvider,
                               std::shared_ptr<platform::NotificationCenter> notificationCenter,
                               std::shared_ptr<platform::MainQueue> mainQueue)
    : stateProvider_(std::move(stateProvider)),
      notificationCenter_(std::move(notificationCenter)),
      mainQueue_(std::move(mainQueue)) {}

ThermalMonitor::ThermalMonitor(std::shared_ptr<platform::ThermalStateSource> source,
                               std::shared_ptr<platform::NotificationCenter> notificationCenter,
                               std::shared_ptr<platform::MainQueue> mainQueue)
    : ThermalMonitor([source] { return source->thermalState(); }, std::move(notificationCenter),
                     std::move(mainQueue)) {
    // A delegating constructor cannot initialise members itself, so the source is stored here; the
    // provider lambda already holds its own shared copy.
    source_ = std::move(source);
}

ThermalMonitor::~ThermalMonitor() {
    stop();
}

void ThermalMonitor::setOnOverheat(std::function<void()> handler) {
    onOverheat_ = std::move(handler);
}

bool ThermalMonitor::isOverheating() const {
    const auto state = stateProvider_();
    return state == platform::ThermalState::serious || state == platform::ThermalState::critical;
}

void ThermalMonitor::start() {
    // Must come before addObserver(), whose callback captures a watch of this token.
    observation_.emplace();
    notificationCenter_->addObserver(
        this, platform::notification::thermalStateDidChange,
        [this, observation = observation_->watch()] { thermalStateChanged(observation); });
    updateSourceWatching();
    evaluate();
}

void ThermalMonitor::stop() {
    notificationCenter_->removeObserver(this);
    observation_.reset();
    // Runs after the reset, so the source is told false whatever watching_ says.
    updateSourceWatching();
}

void ThermalMonitor::setWatching(bool watching) {
    watching_ = watching;
    updateSourceWatching();
}

void ThermalMonitor::updateSourceWatching() {
    if (source_) {
        source_->setWatching(watching_ && observation_.has_value());
    }
}

void ThermalMonitor::evaluate() {
    if (isOverheating() && onOverheat_) {
        onOverheat_();
    }
}

void ThermalMonitor::thermalStateChanged(platform::AliveToken::Watch observation) {
    // The notification may come from any thread; the handler changes main-thread state, and the
    // observation is looked at only there.
    mainQueue_->async([this, observation = std::move(observation)] {
        // False once stop() or the destructor has dropped the token; `this` is not touched in that
        // case.
        if (observation) {
            evaluate();
        }
    });
}

}  // namespace wakecup
