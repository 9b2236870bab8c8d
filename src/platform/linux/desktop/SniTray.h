#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

#include "platform/linux/desktop/TraySurface.h"

namespace wakecup::linux_backend {

// The icon through Qt's tray icon, which speaks StatusNotifierItem to hosts that have a watcher.
// Hosts report clicks, not presses, so there is no press-and-hold here: a click is a press and a
// release at once, the context request a right click.
class SniTray final : public QObject, public TraySurface {
  public:
    explicit SniTray(TraySurfaceCallbacks callbacks);
    ~SniTray() override;

    // Whether a StatusNotifierItem host is listening on the session bus.
    static bool hostIsAvailable();

    void redraw() override;
    void setToolTip(const QString& text) override;
    void setAccessibleName(const QString& text) override;
    QRect globalGeometry() const override;
    bool isShown() const override;

  private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    TraySurfaceCallbacks callbacks_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace wakecup::linux_backend
