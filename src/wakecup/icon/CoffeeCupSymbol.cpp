// SPDX-License-Identifier: MIT
#include "wakecup/icon/CoffeeCupSymbol.h"

#include "wakecup/icon/IconShapes.h"
#include "wakecup/icon/StatusIconGeometry.h"

namespace wakecup {

void CoffeeCupSymbol::draw(platform::DrawList& list, const platform::Rect& frame) const {
    // Every part is filled opaque into one layer, so overlapping parts add coverage but never
    // colour; the tint's own alpha applies once, to the whole layer.
    const platform::Color opaque = tint.withAlpha(1);
    list.beginLayer({.opacity = tint.alpha, .mask = std::nullopt, .clip = frame});

    if (steam > 0) {
        list.beginLayer(
            {.opacity = 1, .mask = SteamWindowShape{}.path(frame), .clip = std::nullopt});
        list.fill({.path = SteamRiseShape{steam}.path(frame), .color = opaque});
        list.endLayer();
    }

    list.fill({.path = TiltingCupShape{StatusIconGeometry::cup, fill, pourTilt}.path(frame),
               .color = opaque});
    list.fill({.path = IconShape{StatusIconGeometry::body}.path(frame), .color = opaque});

    if (showsPour) {
        list.fill({.path = MorphingIconShape{StatusIconGeometry::pour, fill}.path(frame),
                   .color = opaque});
    }
    list.endLayer();
}

}  // namespace wakecup
