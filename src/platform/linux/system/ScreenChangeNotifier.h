// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <memory>
#include <set>

#include "platform/NotificationCenter.h"

class QScreen;

namespace wakecup::linux_backend {

// Posts `notification::screenParametersDidChange` when a screen is added or removed or changes
// its geometry. Main thread; needs a QGuiApplication.
class ScreenChangeNotifier final : public QObject {
  public:
    explicit ScreenChangeNotifier(std::weak_ptr<platform::NotificationCenter> center,
                                  QObject* parent = nullptr);

  private:
    void watch(QScreen* screen);
    void post();

    std::weak_ptr<platform::NotificationCenter> center_;
    std::set<const QScreen*> watched_;
};

}  // namespace wakecup::linux_backend
