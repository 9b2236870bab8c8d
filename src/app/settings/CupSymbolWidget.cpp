// SPDX-License-Identifier: MIT
#include "app/settings/CupSymbolWidget.h"

#include <QPainter>
#include <cmath>

namespace wakecup::linux_backend {
namespace {

// The design box is one em high at a font size of 42; everything scales from it.
constexpr double designPointSize = 42;
constexpr double designWidth = 52;
constexpr double designHeight = 42;

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

}  // namespace

CupSymbolWidget::CupSymbolWidget(double pointSize, QWidget* parent)
    : QWidget(parent), pointSize_(pointSize) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSizeF CupSymbolWidget::designSize() {
    return {designWidth, designHeight};
}

QPainterPath CupSymbolWidget::symbolPath() {
    // Cup: straight rim, sides narrowing a little towards a rounded bottom.
    QPainterPath cup;
    cup.moveTo(7, 5);
    cup.lineTo(37, 5);
    cup.lineTo(35.5, 24);
    cup.cubicTo(35, 30.5, 30.5, 33, 25, 33);
    cup.lineTo(19, 33);
    cup.cubicTo(13.5, 33, 9, 30.5, 8.5, 24);
    cup.closeSubpath();

    // Handle: a ring on the right-hand side, joined to the cup wall.
    QPainterPath handleOuter;
    handleOuter.addEllipse(QPointF(38, 15), 8, 7.5);
    QPainterPath handleHole;
    handleHole.addEllipse(QPointF(38, 15), 4, 3.5);
    QPainterPath wall;
    wall.addRect(QRectF(30, 5, 6, 26));
    const QPainterPath handle = handleOuter.subtracted(handleHole).subtracted(wall);

    // Saucer: a flat dish below the cup with rounded ends.
    QPainterPath saucer;
    saucer.moveTo(1, 36.5);
    saucer.quadTo(1, 35, 3, 35);
    saucer.lineTo(49, 35);
    saucer.quadTo(51, 35, 51, 36.5);
    saucer.quadTo(51, 38, 47, 40);
    saucer.cubicTo(44, 41.5, 40, 42, 35, 42);
    saucer.lineTo(17, 42);
    saucer.cubicTo(12, 42, 8, 41.5, 5, 40);
    saucer.quadTo(1, 38, 1, 36.5);
    saucer.closeSubpath();

    return cup.united(handle).united(saucer);
}

QColor CupSymbolWidget::color() const {
    // The system orange, slightly brighter on dark backgrounds.
    return isDark(palette()) ? QColor(255, 159, 10) : QColor(255, 149, 0);
}

QSize CupSymbolWidget::sizeHint() const {
    const double scale = pointSize_ / designPointSize;
    return {static_cast<int>(std::ceil(designWidth * scale)),
            static_cast<int>(std::ceil(designHeight * scale))};
}

void CupSymbolWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = std::min(width() / designWidth, height() / designHeight);
    painter.translate((width() - designWidth * scale) / 2, (height() - designHeight * scale) / 2);
    painter.scale(scale, scale);
    painter.fillPath(symbolPath(), color());
}

}  // namespace wakecup::linux_backend
