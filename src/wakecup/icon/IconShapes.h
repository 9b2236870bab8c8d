// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Drawing.h"
#include "wakecup/icon/IconPath.h"

// The icon's shapes: pure functions from their fields and a rectangle to a path. The animated
// ones expose one number that the animation sets before each frame's path.
namespace wakecup {

// A fixed outline.
struct IconShape {
    const IconPathData& data;

    platform::Path path(const Rect& rect) const;
};

// A morphing outline at `time` on its keyframe axis.
struct MorphingIconShape {
    const MorphingIconPathData& data;
    double time = 0;

    double animatableData() const { return time; }
    void setAnimatableData(double value) { time = value; }
    platform::Path path(const Rect& rect) const;
};

// The morphing cup, turned about the middle of its bowl while it fills or empties.
struct TiltingCupShape {
    // Below this many degrees the cup is drawn untilted.
    static constexpr double kMinimumTilt = 0.01;
    // The tilt that stays while the cup rests full.
    static constexpr double kRestingTilt = -0.4921;
    // The pivot in unit coordinates.
    static constexpr Point kPivot{0.4907, 0.5773};
    // Where on the fill axis the cup reaches its pour angle and leaves it again.
    static constexpr double kTiltInEnds = 0.1429;
    static constexpr double kTiltOutBegins = 0.8571;

    const MorphingIconPathData& data;
    double time = 0;
    // Degrees; negative turns the opening to the left, away from the handle. Not animated.
    double pourAngle = 0;

    double animatableData() const { return time; }
    void setAnimatableData(double value) { time = value; }
    // The tilt in degrees for `time` and `pourAngle`: up to the pour angle, held, then to the
    // resting tilt.
    double tiltDegrees() const;
    platform::Path path(const Rect& rect) const;
};

// The steam, risen by `progress` from wholly below its window (0) to at rest inside it (1).
struct SteamRiseShape {
    double progress = 0;

    // How far, in unit coordinates, the steam sinks at progress 0: from the window's bottom
    // edge to the highest point of the steam. Computed once.
    static double riseDistance();

    double animatableData() const { return progress; }
    void setAnimatableData(double value) { progress = value; }
    platform::Path path(const Rect& rect) const;
};

// The rectangle the steam is seen through.
struct SteamWindowShape {
    platform::Path path(const Rect& rect) const;
};

}  // namespace wakecup
