#include "platform/linux/desktop/SniTray.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QIcon>
#include <QPixmap>
#include <QTimer>

#include "platform/linux/desktop/TrayIconWidget.h"

namespace wakecup::linux_backend {

SniTray::SniTray(TraySurfaceCallbacks callbacks)
    : callbacks_(std::move(callbacks)), icon_(std::make_unique<QSystemTrayIcon>()) {
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
    redraw();
    icon_->show();
}

SniTray::~SniTray() = default;

bool SniTray::hostIsAvailable() {
    auto bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() != nullptr &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

void SniTray::activated(QSystemTrayIcon::ActivationReason reason) {
    // Not inside the host's D-Bus call: the menu that may open runs its own loop.
    QTimer::singleShot(0, this, [this, reason] {
        if (!callbacks_.event) {
            return;
        }
        switch (reason) {
            case QSystemTrayIcon::Trigger:
                callbacks_.event(platform::EventType::leftMouseDown);
                callbacks_.event(platform::EventType::leftMouseUp);
                break;
            case QSystemTrayIcon::Context:
                callbacks_.event(platform::EventType::rightMouseUp);
                break;
            default:
                break;
        }
    });
}

void SniTray::redraw() {
    if (!callbacks_.render) {
        return;
    }
    QIcon icon;
    // The hosting square at its own size and at 44 pixels, so a host that scales picks a sharp one.
    for (const double pixelsPerPoint : {1.0, 44.0 / TrayIconWidget::kSide}) {
        QImage image = callbacks_.render(QSizeF(), pixelsPerPoint);
        image.setDevicePixelRatio(1);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    icon_->setIcon(icon);
}

void SniTray::setToolTip(const QString& text) {
    icon_->setToolTip(text);
}

// The host shows the tooltip as the item's title as well; there is nothing more to set.
void SniTray::setAccessibleName(const QString&) {}

QRect SniTray::globalGeometry() const {
    const QRect geometry = icon_->geometry();
    if (geometry.isValid() && !geometry.isEmpty()) {
        return geometry;
    }
    return {QCursor::pos(), QSize(1, 1)};
}

bool SniTray::isShown() const {
    return icon_->isVisible();
}

}  // namespace wakecup::linux_backend
