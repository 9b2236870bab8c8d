// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Drawing.h"
#include "wakecup/icon/Animation.h"

namespace wakecup {

// The cup on its saucer, the steam and the pouring stream, in one colour: the colour shows
// wherever any of them covers the frame, with antialiased edges, and nowhere outside the frame.
struct CoffeeCupSymbol {
    double fill = 0;        // 0 empty … 1 full; the time axis of the cup, tilt and stream
    double steam = 0;       // 0 sunk out of sight … 1 at rest above the cup
    double steamDelay = 0;  // seconds before a change of `steam` starts to move
    bool showsPour = false;
    double pourTilt = 0;  // degrees, held while the cup fills or empties
    platform::Color tint;

    // How a change of each input moves.
    static Animation fillAnimation() { return Animation::linear(0.7 / 1.5); }
    static Animation steamAnimation(double delay) {
        return Animation::easeOut(0.3 / 1.5).delayed(delay);
    }

    // Appends the symbol laid out in `frame`, as one layer.
    void draw(platform::DrawList& list, const platform::Rect& frame) const;
};

}  // namespace wakecup
