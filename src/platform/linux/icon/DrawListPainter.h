#pragma once

#include <QImage>
#include <QPainterPath>

#include "platform/Drawing.h"

namespace wakecup::linux_backend {

// The draw list's path in Qt's form, with the fill rule, every point multiplied by `scale`.
QPainterPath toPainterPath(const platform::Path& path,
                           platform::FillRule rule = platform::FillRule::nonZero,
                           double scale = 1);

// Paints `list` into a transparent image of its size at `devicePixelRatio` pixels per point. The
// image carries that ratio, so it shows at the list's size in points.
QImage paintDrawList(const platform::DrawList& list, double devicePixelRatio);

}  // namespace wakecup::linux_backend
