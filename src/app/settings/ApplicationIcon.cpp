// SPDX-License-Identifier: MIT
#include "app/settings/ApplicationIcon.h"

#include <QPainter>
#include <QPixmap>

#include "app/settings/CupSymbolWidget.h"

namespace wakecup::linux_backend {

namespace {

// A dark cup on a light rounded square: readable on light and dark task bars alike.
QPixmap drawnIcon(int side) {
    QPixmap pixmap(side, side);
    // A new pixmap holds undefined pixels, so the corners outside the rounded square need clearing
    // first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf4, 0xec, 0xe1));
    const qreal corner = side * 0.2;
    painter.drawRoundedRect(QRectF(0, 0, side, side), corner, corner);
    const QSizeF design = CupSymbolWidget::designSize();
    const qreal scale = side * 0.7 / std::max(design.width(), design.height());
    // Moving before scaling keeps the offsets in pixmap pixels. For side 64 and the 52 by 42
    // design, scale is 44.8 / 52, about 0.86, and the offsets are 9.6 and about 13.9.
    painter.translate((side - design.width() * scale) / 2, (side - design.height() * scale) / 2);
    painter.scale(scale, scale);
    painter.setBrush(QColor(0x3b, 0x2a, 0x20));
    painter.drawPath(CupSymbolWidget::symbolPath());
    return pixmap;
}

}  // namespace

QIcon applicationIcon() {
    QIcon themed = QIcon::fromTheme(QStringLiteral("io.github.wakecup"));
    if (!themed.isNull() && !themed.pixmap(32, 32).isNull()) {
        return themed;
    }
    QIcon drawn;
    // Each size is drawn from the paths, so Qt can pick a near one rather than stretch a single
    // pixmap.
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        drawn.addPixmap(drawnIcon(side));
    }
    return drawn;
}

}  // namespace wakecup::linux_backend
