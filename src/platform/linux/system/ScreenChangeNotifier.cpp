// SPDX-License-Identifier: MIT
#include "platform/linux/system/ScreenChangeNotifier.h"

#include <QGuiApplication>
#include <QScreen>

namespace wakecup::linux_backend {

// Turns Qt's screen signals into one notification: the constructor hooks the screens present at
// start, then additions and removals, and each hook ends in post(). Without a QGuiApplication it
// connects nothing and stays silent.
ScreenChangeNotifier::ScreenChangeNotifier(std::weak_ptr<platform::NotificationCenter> center,
                                           QObject* parent)
    : QObject(parent), center_(std::move(center)) {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) {
        return;
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
    connect(application, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        post();
    });
    connect(application, &QGuiApplication::screenRemoved, this, [this](QScreen* screen) {
        // A later QScreen may get the same address, and watch() would then take it for one already
        // connected.
        watched_.erase(screen);
        post();
    });
}

void ScreenChangeNotifier::watch(QScreen* screen) {
    if (!screen || !watched_.insert(screen).second) {
        return;
    }
    connect(screen, &QScreen::geometryChanged, this, [this] { post(); });
}

void ScreenChangeNotifier::post() {
    // The centre is held weakly, so a change after it is gone is dropped.
    if (auto center = center_.lock()) {
        center->post(platform::notification::screenParametersDidChange);
    }
}

}  // namespace wakecup::linux_backend
