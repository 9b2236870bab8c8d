#pragma once

#include <QImage>
#include <QPainterPath>
#include <cstddef>
#include <vector>

#include "platform/Drawing.h"

namespace wakecup::linux_backend {

// The draw list's path in Qt's form, with the fill rule, every point multiplied by `scale`.
QPainterPath toPainterPath(const platform::Path& path,
                           platform::FillRule rule = platform::FillRule::nonZero, double scale = 1);

// Paints `list` into a transparent image of its size at `devicePixelRatio` pixels per point. The
// image carries that ratio, so it shows at the list's size in points.
QImage paintDrawList(const platform::DrawList& list, double devicePixelRatio);

// Paints draw lists frame after frame, as paintDrawList() does, keeping every fill that shows
// unchanged in two frames in a row as a ready image: during an animation most parts hold still
// while one moves.
class DrawListPainter {
  public:
    QImage paint(const platform::DrawList& list, double devicePixelRatio);

    // Fills kept from the last frame.
    std::size_t cachedFillCount() const;

    struct CachedFill {
        platform::FillPath fill;
        QSize pixels;
        double scale = 1;
        QImage image;  // the fill alone, on transparent; null until it repeats
        bool isUsed = false;
    };

  private:
    std::vector<CachedFill> cache_;
};

}  // namespace wakecup::linux_backend
