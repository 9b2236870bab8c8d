// SPDX-License-Identifier: MIT
#include "platform/linux/icon/DrawListPainter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace wakecup::linux_backend {

namespace {

// Paths are handed to Qt in device pixels with an identity transform: Qt's raster engine fills
// them markedly faster than through a scaling transform.

QColor toColor(const platform::Color& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

// An image being painted, the size of the whole picture. Held by pointer: its painter refers
// to the image, which must not move.
struct Target {
    QImage image;
    std::unique_ptr<QPainter> painter;
    bool isEmpty = true;
};

// An open layer. A layer that starts on an empty target at full opacity is drawn straight into
// that target: composited onto nothing, its own image would come out the same.
struct Frame {
    platform::BeginLayer layer;
    Target* target = nullptr;
    std::unique_ptr<Target> own;  // null when drawn into the parent's target
    QRectF contentBounds;         // device pixels, of everything filled in this layer
};

// `reuse`, when it has the size and format, is painted over rather than a new image allocated.
std::unique_ptr<Target> makeTarget(const QSize& pixels, QImage reuse = {}) {
    auto target = std::make_unique<Target>();
    if (reuse.size() == pixels && reuse.format() == QImage::Format_ARGB32_Premultiplied) {
        target->image = std::move(reuse);
        target->image.setDevicePixelRatio(1);  // painted in device pixels
    } else {
        target->image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    target->image.fill(Qt::transparent);
    target->painter = std::make_unique<QPainter>(&target->image);
    return target;
}

// Whole pixels: a clip edge is not antialiased.
QRect pixelRect(const platform::Rect& rect, double scale) {
    const int left = static_cast<int>(std::lround(rect.minX() * scale));
    const int top = static_cast<int>(std::lround(rect.minY() * scale));
    const int right = static_cast<int>(std::lround(rect.maxX() * scale));
    const int bottom = static_cast<int>(std::lround(rect.maxY() * scale));
    return {left, top, right - left, bottom - top};
}

// Keeps the layer's content only where `mask` covers it. Everything in the target inside
// `content` belongs to the masked layer.
void applyMask(Target& target, const platform::Path& mask, const QRectF& content, double scale) {
    if (content.isEmpty()) {
        return;
    }
    QPainter& painter = *target.painter;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (mask.subpathCount() == 1) {
        // Erase the outside: the content's area with the mask cut out of it.
        QPainterPath outside = toPainterPath(mask, platform::FillRule::evenOdd, scale);
        outside.addRect(content.adjusted(-1, -1, 1, 1));
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.fillPath(outside, Qt::black);
    } else {
        // Overlapping subpaths need the non-zero rule: go through a coverage image.
        QImage coverage(target.image.size(), QImage::Format_ARGB32_Premultiplied);
        coverage.fill(Qt::transparent);
        {
            QPainter maskPainter(&coverage);
            maskPainter.setRenderHint(QPainter::Antialiasing, true);
            maskPainter.fillPath(toPainterPath(mask, platform::FillRule::nonZero, scale),
                                 Qt::black);
        }
        painter.setClipping(false);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, coverage);
    }
    painter.restore();
}

}  // namespace

QPainterPath toPainterPath(const platform::Path& path, platform::FillRule rule, double scale) {
    QPainterPath result;
    result.setFillRule(rule == platform::FillRule::evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    const auto& points = path.points();
    std::size_t cursor = 0;
    auto q = [&points, scale](std::size_t i) {
        return QPointF(points[i].x * scale, points[i].y * scale);
    };
    for (platform::Path::Element element : path.elements()) {
        switch (element) {
            case platform::Path::Element::move:
                result.moveTo(q(cursor++));
                break;
            case platform::Path::Element::line:
                result.lineTo(q(cursor++));
                break;
            case platform::Path::Element::curve:
                result.cubicTo(q(cursor), q(cursor + 1), q(cursor + 2));
                cursor += 3;
                break;
            case platform::Path::Element::close:
                result.closeSubpath();
                break;
        }
    }
    return result;
}

namespace {

QPainter::CompositionMode compositionMode(platform::BlendMode blend) {
    return blend == platform::BlendMode::destinationOut ? QPainter::CompositionMode_DestinationOut
                                                        : QPainter::CompositionMode_SourceOver;
}

void fillPath(QPainter& painter, const QPainterPath& path, const platform::FillPath& fill) {
    painter.setRenderHint(QPainter::Antialiasing, fill.antialiased);
    painter.setCompositionMode(compositionMode(fill.blend));
    painter.fillPath(path, toColor(fill.color));
}

QImage paintInto(const platform::DrawList& list, double devicePixelRatio, QImage reuse) {
    const double scale = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const QSize pixels(static_cast<int>(std::ceil(list.size.width * scale)),
                       static_cast<int>(std::ceil(list.size.height * scale)));

    std::vector<Frame> frames;
    frames.push_back({{}, nullptr, makeTarget(pixels, std::move(reuse)), {}});
    frames.back().target = frames.back().own.get();

    auto begin = [&](const platform::BeginLayer& layer) {
        Target& parent = *frames.back().target;
        if (parent.isEmpty && layer.opacity >= 1) {
            parent.painter->save();
            if (layer.clip) {
                parent.painter->setClipRect(pixelRect(*layer.clip, scale), Qt::IntersectClip);
            }
            frames.push_back({layer, &parent, nullptr, {}});
        } else {
            auto own = makeTarget(pixels);
            Target* target = own.get();
            frames.push_back({layer, target, std::move(own), {}});
        }
    };
    auto fill = [&](const platform::FillPath& command) {
        Frame& frame = frames.back();
        const QPainterPath path = toPainterPath(command.path, command.rule, scale);
        fillPath(*frame.target->painter, path, command);
        frame.target->isEmpty = false;
        frame.contentBounds |= path.controlPointRect();
    };
    auto end = [&] {
        Frame frame = std::move(frames.back());
        frames.pop_back();
        Frame& parentFrame = frames.back();
        if (frame.layer.mask) {
            applyMask(*frame.target, *frame.layer.mask, frame.contentBounds, scale);
        }
        parentFrame.contentBounds |= frame.contentBounds;
        if (!frame.own) {
            frame.target->painter->restore();
            return;
        }
        frame.own->painter.reset();
        Target& parent = *parentFrame.target;
        QPainter& painter = *parent.painter;
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (frame.layer.clip) {
            painter.setClipRect(pixelRect(*frame.layer.clip, scale), Qt::IntersectClip);
        }
        painter.setOpacity(std::clamp(frame.layer.opacity, 0.0, 1.0));
        painter.drawImage(0, 0, frame.own->image);
        painter.restore();
        parent.isEmpty = false;
    };

    for (const platform::DrawCommand& command : list.commands) {
        std::visit(
            [&](const auto& step) {
                using Step = std::decay_t<decltype(step)>;
                if constexpr (std::is_same_v<Step, platform::BeginLayer>) {
                    begin(step);
                } else if constexpr (std::is_same_v<Step, platform::EndLayer>) {
                    if (frames.size() > 1) {  // an unmatched end is ignored
                        end();
                    }
                } else {
                    fill(step);
                }
            },
            command);
    }
    while (frames.size() > 1) {  // open layers are closed
        end();
    }
    frames.back().own->painter.reset();
    QImage image = std::move(frames.back().own->image);
    image.setDevicePixelRatio(scale);
    return image;
}

}  // namespace

QImage paintDrawList(const platform::DrawList& list, double devicePixelRatio) {
    return paintInto(list, devicePixelRatio, {});
}

QImage DrawListPainter::paint(const platform::DrawList& list, double devicePixelRatio) {
    const bool same = !image_.isNull() && devicePixelRatio == devicePixelRatio_ &&
                      list.size.width == list_.size.width &&
                      list.size.height == list_.size.height && list.commands == list_.commands;
    if (!same) {
        // The picture before last is painted over: once the host has let go of it, it keeps its
        // memory and paint engine from frame to frame.
        QImage next = paintInto(list, devicePixelRatio, std::move(spare_));
        spare_ = std::move(image_);
        image_ = std::move(next);
        list_ = list;
        devicePixelRatio_ = devicePixelRatio;
        ++paintedCount_;
    }
    return image_;
}

}  // namespace wakecup::linux_backend
