// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/QtApplication.h"

#include <QApplication>

namespace wakecup::linux_backend {

QtApplication::QtApplication(std::function<void()> terminateHandler)
    : terminateHandler_(std::move(terminateHandler)) {}

void QtApplication::terminate() {
    if (terminateHandler_) {
        terminateHandler_();
        return;
    }
    // Leaves every running loop (a menu or alert included), then the main loop returns.
    QCoreApplication::exit(0);
}

}  // namespace wakecup::linux_backend
