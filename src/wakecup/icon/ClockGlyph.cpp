// SPDX-License-Identifier: MIT
#include "wakecup/icon/ClockGlyph.h"

namespace wakecup {

platform::Path clockGlyphPath(const platform::Rect& frame, double pointSize) {
    // A round symbol set at a point size is a little wider than the size itself.
    const double radius = pointSize * 1.18 / 2;
    const double cx = frame.midX();
    const double cy = frame.midY();

    platform::Path path;
    path.addEllipse({cx - radius, cy - radius, 2 * radius, 2 * radius});

    // The hands as one outline with round ends: the minute hand up to twelve, the hour hand
    // to three.
    constexpr double kappa = 0.5522847498307936;
    const double w = radius * 0.1;  // half the hand's width
    const double minute = radius * 0.62;
    const double hour = radius * 0.46;
    const double k = kappa * w;
    path.moveTo({cx - w, cy - minute});
    path.lineTo({cx - w, cy + w});
    path.lineTo({cx + hour, cy + w});
    path.curveTo({cx + hour + k, cy + w}, {cx + hour + w, cy + k}, {cx + hour + w, cy});
    path.curveTo({cx + hour + w, cy - k}, {cx + hour + k, cy - w}, {cx + hour, cy - w});
    path.lineTo({cx + w, cy - w});
    path.lineTo({cx + w, cy - minute});
    path.curveTo({cx + w, cy - minute - k}, {cx + k, cy - minute - w}, {cx, cy - minute - w});
    path.curveTo({cx - k, cy - minute - w}, {cx - w, cy - minute - k}, {cx - w, cy - minute});
    path.closeSubpath();
    return path;
}

}  // namespace wakecup
