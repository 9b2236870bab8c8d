// SPDX-License-Identifier: MIT
#include "platform/linux/icon/IconOutline.h"

#include <QPainter>
#include <algorithm>
#include <vector>

namespace wakecup::linux_backend {

// Copies the image's alpha into a plain table, builds a rim whose alpha at each pixel is the
// greatest found in a disc around it, then draws the original over that rim. The canvas does not
// grow, so a shape that touches the image's border has its rim cut off there. A zero or negative
// radius gives the image back unchanged.
QImage withOutline(const QImage& image, const QColor& colour, int radius) {
    if (image.isNull() || radius <= 0) {
        return image;
    }
    // Pixel for pixel: the ratio goes back on at the end.
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(1);
    const int width = source.width();
    const int height = source.height();
    std::vector<int> alpha(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            alpha[static_cast<std::size_t>(y) * width + x] = qAlpha(line[x]);
        }
    }
    // The rim is the shape grown by a disc: each pixel takes the greatest coverage within the
    // radius, so antialiased edges stay soft.
    const int limit = radius * radius + radius;
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int grown = 0;
            // 255 is full coverage and nothing can exceed it, so the remaining rows are skipped.
            for (int dy = -radius; dy <= radius && grown < 255; ++dy) {
                const int row = y + dy;
                if (row < 0 || row >= height) {
                    continue;
                }
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int column = x + dx;
                    // With radius 2 the limit is 6: an offset of (2, 1) gives 5 and counts, (2, 2)
                    // gives 8 and does not.
                    if (column >= 0 && column < width && dx * dx + dy * dy <= limit) {
                        grown =
                            std::max(grown, alpha[static_cast<std::size_t>(row) * width + column]);
                    }
                }
            }
            const int rimAlpha = grown * colour.alpha() / 255;
            // The format stores colours already multiplied by their alpha.
            line[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), rimAlpha));
        }
    }
    {
        QPainter painter(&result);
        painter.drawImage(0, 0, source);
    }
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

}  // namespace wakecup::linux_backend
