// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QPainterPath>
#include <cstddef>

#include "platform/Drawing.h"

namespace wakecup::linux_backend {

// The draw list's path in Qt's form, with the fill rule, every point multiplied by `scale`.
QPainterPath toPainterPath(const platform::Path& path,
                           platform::FillRule rule = platform::FillRule::nonZero, double scale = 1);

// Paints `list` into a transparent image of its size at `devicePixelRatio` pixels per point. The
// image carries that ratio, so it shows at the list's size in points.
QImage paintDrawList(const platform::DrawList& list, double devicePixelRatio);

// Paints draw lists frame after frame as paintDrawList() does, painting again only when the list
// or the ratio changed: an animation that waits (or a host that asks twice) costs a comparison.
class DrawListPainter {
  public:
    QImage paint(const platform::DrawList& list, double devicePixelRatio);

    // How many frames were painted rather than reused.
    std::size_t paintedCount() const { return paintedCount_; }

  private:
    platform::DrawList list_;
    double devicePixelRatio_ = 0;
    QImage image_;
    QImage spare_;
    std::size_t paintedCount_ = 0;
};

}  // namespace wakecup::linux_backend
