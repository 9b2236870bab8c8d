#include "platform/linux/desktop/TrayIconWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace wakecup::linux_backend {

TrayIconWidget::TrayIconWidget(const TraySurfaceCallbacks& callbacks, bool translucent)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint),
      callbacks_(callbacks),
      translucent_(translucent) {
    setWindowTitle(QStringLiteral("wakecup"));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_QuitOnClose, false);
    if (translucent_) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // The minimum-size hint tells the tray the square we want.
    setMinimumSize(kSide, kSide);
    resize(kSide, kSide);
}

void TrayIconWidget::setBackground(QImage background) {
    background_ = std::move(background);
    update();
}

void TrayIconWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    if (translucent_) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (!background_.isNull()) {
        painter.drawImage(area, background_);
    } else {
        painter.fillRect(area, palette().window());
    }
    if (!callbacks_.render) {
        return;
    }
    const Placement placement = place(area.size());
    if (placement.target.isEmpty()) {
        return;
    }
    if (placement.scale != 1) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    painter.drawImage(placement.target,
                      callbacks_.render(placement.box, devicePixelRatioF() * placement.scale));
}

TrayIconWidget::Placement TrayIconWidget::place(QSize area) {
    const int side = std::min(area.width(), area.height());
    if (side <= 0) {
        return {};
    }
    // A tray that gives more room than the square (a HiDPI panel with a client at 96 dpi) gets a
    // cup that fills its slot.
    if (side > kSide) {
        const QRect target((area.width() - side) / 2, (area.height() - side) / 2, side, side);
        return {target, QSizeF(), static_cast<double>(side) / kSide};
    }
    // A tray that gives a little less room crops only the square's empty margin, which keeps every
    // pixel sharp; one that gives less than the icon needs scales it.
    const int width = std::min(area.width(), kSide);
    const int height = std::min(area.height(), kSide);
    if (std::min(width, height) >= kContentSide) {
        return {QRect((area.width() - width) / 2, (area.height() - height) / 2, width, height),
                QSizeF(width, height), 1};
    }
    const QRect target((area.width() - side) / 2, (area.height() - side) / 2, side, side);
    return {target, QSizeF(), static_cast<double>(side) / kSide};
}

void TrayIconWidget::mousePressEvent(QMouseEvent* event) {
    if (!callbacks_.event) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        callbacks_.event(platform::EventType::leftMouseDown);
    } else if (event->button() == Qt::RightButton) {
        callbacks_.event(platform::EventType::rightMouseDown);
    }
}

// A second press soon after the first is still a press.
void TrayIconWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void TrayIconWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!callbacks_.event) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        callbacks_.event(platform::EventType::leftMouseUp);
    } else if (event->button() == Qt::RightButton) {
        callbacks_.event(platform::EventType::rightMouseUp);
    }
}

}  // namespace wakecup::linux_backend
