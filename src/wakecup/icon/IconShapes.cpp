// SPDX-License-Identifier: MIT
#include "wakecup/icon/IconShapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "wakecup/icon/StatusIconGeometry.h"

namespace wakecup {

// Builds each part of the icon as a path in the caller's rectangle from geometry in unit
// coordinates. Outlines are mapped into the rectangle first and turned or shifted afterwards, so
// rotation and sinking work in the rectangle's own units. The cup's morph and tilt both follow the
// one `time` value.
platform::Path IconShape::path(const Rect& rect) const {
    return makeIconPath(data.commands, data.points, rect);
}

platform::Path MorphingIconShape::path(const Rect& rect) const {
    return makeIconPath(data.commands, data.points(time), rect);
}

double TiltingCupShape::tiltDegrees() const {
    if (time >= 1) {
        return kRestingTilt;
    }
    if (time <= 0 || std::isnan(time)) {
        return 0;
    }
    if (time <= kTiltInEnds) {
        return pourAngle * time / kTiltInEnds;
    }
    if (time <= kTiltOutBegins) {
        return pourAngle;
    }
    // Starts at the pour angle and ends at the resting tilt, so neither end jumps. With a pour
    // angle of -45, time 0.92855 is halfway: -45 + 44.5079 * 0.5 = about -22.75.
    return pourAngle + (kRestingTilt - pourAngle) * (time - kTiltOutBegins) / (1 - kTiltOutBegins);
}

platform::Path TiltingCupShape::path(const Rect& rect) const {
    platform::Path path = MorphingIconShape{data, time}.path(rect);
    const double angle = tiltDegrees();
    if (std::abs(angle) <= kMinimumTilt) {
        return path;
    }
    // The pivot is mapped like the outline, so it stays at the same spot of the cup. Turning the
    // unit points instead would skew the cup in a rectangle that is not square.
    const Point pivot = mapped(kPivot, rect);
    const auto rotation = platform::AffineTransform::translation(pivot.x, pivot.y)
                              .rotatedBy(angle * std::numbers::pi / 180)
                              .translatedBy(-pivot.x, -pivot.y);
    path.apply(rotation);
    return path;
}

double SteamRiseShape::riseDistance() {
    static const double distance = [] {
        const auto& points = StatusIconGeometry::steam.points;
        const auto highest = std::min_element(points.begin(), points.end(),
                                              [](Point a, Point b) { return a.y < b.y; });
        // With y downward the smallest y is the highest point. The steam needs at least one point,
        // as the search result is dereferenced.
        return StatusIconGeometry::steamWindow.maxY() - highest->y;
    }();
    return distance;
}

platform::Path SteamRiseShape::path(const Rect& rect) const {
    // Positive y moves down: progress 0.25 leaves the steam three quarters of the full distance
    // below its rest position.
    const double offset = (1 - progress) * riseDistance() * rect.height;
    platform::Path path = IconShape{StatusIconGeometry::steam}.path(rect);
    path.apply(platform::AffineTransform::translation(0, offset));
    return path;
}

platform::Path SteamWindowShape::path(const Rect& rect) const {
    const Rect& window = StatusIconGeometry::steamWindow;
    platform::Path path;
    path.addRect({rect.minX() + window.x * rect.width, rect.minY() + window.y * rect.height,
                  window.width * rect.width, window.height * rect.height});
    return path;
}

}  // namespace wakecup
