// SPDX-License-Identifier: MIT
#include "platform/linux/system/ResumeSignal.h"

namespace wakecup::linux_backend {

namespace {

// Subscribes to logind's sleep signal in the constructor and unsubscribes in the destructor; both
// calls must pass the same names, so they share these constants. The signal carries true before
// sleep and false after waking, and only false reaches the callback.
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSignal = QStringLiteral("PrepareForSleep");

}  // namespace

ResumeSignal::ResumeSignal(QDBusConnection bus, std::function<void()> onResume)
    : bus_(std::move(bus)), onResume_(std::move(onResume)) {
    if (bus_.isConnected()) {
        bus_.connect(kLogind, kPath, kManager, kSignal, this, SLOT(prepareForSleep(bool)));
    }
}

ResumeSignal::~ResumeSignal() {
    if (bus_.isConnected()) {
        bus_.disconnect(kLogind, kPath, kManager, kSignal, this, SLOT(prepareForSleep(bool)));
    }
}

void ResumeSignal::prepareForSleep(bool starting) {
    // An empty callback is skipped, because calling an empty std::function throws.
    if (!starting && onResume_) {
        onResume_();
    }
}

}  // namespace wakecup::linux_backend
