// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/QtApplication.h"

#include <QApplication>

namespace wakecup::linux_backend {

QtApplication::QtApplication(std::function<void()> terminateHandler)
    : terminateHandler_(std::move(terminateHandler)) {}

void QtApplication::setActivationPolicy(platform::ActivationPolicy policy) {
    policy_ = policy;
    // An accessory lives in the tray: closing its last window (an alert, the settings panel)
    // must not end it.
    if (policy != platform::ActivationPolicy::regular) {
        QApplication::setQuitOnLastWindowClosed(false);
    }
}

void QtApplication::terminate() {
    if (terminateHandler_) {
        terminateHandler_();
        return;
    }
    // Leaves every running loop (a menu or alert included), then the main loop returns.
    QCoreApplication::exit(0);
}

QtApplication::EventScope::EventScope(QtApplication& application, platform::Event event)
    : application_(application), previous_(application.currentEvent_) {
    application_.currentEvent_ = event;
}

QtApplication::EventScope::~EventScope() {
    application_.currentEvent_ = previous_;
}

}  // namespace wakecup::linux_backend
