// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QImage>

namespace wakecup::linux_backend {

// `image` over a rim of `colour` that follows its shape `radius` pixels wide: what is drawn keeps
// its colour and its edge has the other shade beside it, so it reads on a dark background and a
// light one alike. The result keeps the image's size and pixel ratio; a null image stays null.
QImage withOutline(const QImage& image, const QColor& colour, int radius);

}  // namespace wakecup::linux_backend
