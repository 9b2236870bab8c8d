// SPDX-License-Identifier: MIT
#pragma once

#include "wakecup/icon/IconPath.h"

namespace wakecup {

// The icon's fixed geometry in unit coordinates (y downward). The cup and pour keyframe times
// lie on the cup's fill axis, 0 (empty) to 1 (full). Everything is filled with the non-zero
// rule: the bowl and the rim's outer ellipse overlap with the same winding, the rim's inner
// ellipse winds the other way and stays a hole.
struct StatusIconGeometry {
    StatusIconGeometry() = delete;

    static const MorphingIconPathData cup;
    static const IconPathData body;
    static const MorphingIconPathData pour;
    static const IconPathData steam;
    // The window the steam is seen through; its bottom edge lies inside the rim's opening.
    static constexpr Rect steamWindow{0.3214, 0.0506, 0.3566, 0.3726};
};

}  // namespace wakecup
