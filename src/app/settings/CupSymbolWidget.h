// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

namespace wakecup::linux_backend {

// The filled cup-on-a-saucer symbol, drawn from our own vector paths at the size of a font of
// `pointSize` points.
class CupSymbolWidget final : public QWidget {
  public:
    explicit CupSymbolWidget(double pointSize, QWidget* parent = nullptr);

    // The symbol's outline in a box of `designSize()`, y downward.
    static QPainterPath symbolPath();
    static QSizeF designSize();

    // The fill colour used for the current palette.
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double pointSize_;
};

}  // namespace wakecup::linux_backend
