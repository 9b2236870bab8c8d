#include "platform/linux/icon/DrawListPainter.h"

#include <QPainter>
#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

namespace wakecup::linux_backend {

namespace {

QColor toColor(const platform::Color& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

// A group being drawn: its own transparent image, the size of the whole picture. Held by
// pointer: its painter refers to the image, which must not move.
struct Layer {
    platform::BeginLayer layer;
    QImage image;
    std::unique_ptr<QPainter> painter;
};

QImage transparentImage(const QSize& pixels) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void beginPainting(Layer& layer, double scale) {
    layer.painter = std::make_unique<QPainter>(&layer.image);
    layer.painter->scale(scale, scale);
}

void fill(QPainter& painter, const platform::FillPath& fill) {
    painter.setRenderHint(QPainter::Antialiasing, fill.antialiased);
    painter.setCompositionMode(fill.blend == platform::BlendMode::destinationOut
                                   ? QPainter::CompositionMode_DestinationOut
                                   : QPainter::CompositionMode_SourceOver);
    painter.fillPath(toPainterPath(fill.path, fill.rule), toColor(fill.color));
}

// Finishes `layer` and composites it onto `parent`.
void composite(Layer& layer, QPainter& parent, double scale) {
    QPainter& painter = *layer.painter;
    if (layer.layer.mask) {
        // Keep the group only where the mask covers it. The mask goes through an image of the
        // whole layer, so that everything outside the mask's path is cleared as well.
        QImage mask = transparentImage(layer.image.size());
        {
            QPainter maskPainter(&mask);
            maskPainter.setRenderHint(QPainter::Antialiasing, true);
            maskPainter.scale(scale, scale);
            maskPainter.fillPath(toPainterPath(*layer.layer.mask), Qt::black);
        }
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, mask);
    }
    layer.painter.reset();

    parent.save();
    parent.resetTransform();
    parent.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (layer.layer.clip) {
        const platform::Rect& clip = *layer.layer.clip;
        // Whole pixels: the clip edge is not antialiased.
        const int left = static_cast<int>(std::lround(clip.minX() * scale));
        const int top = static_cast<int>(std::lround(clip.minY() * scale));
        const int right = static_cast<int>(std::lround(clip.maxX() * scale));
        const int bottom = static_cast<int>(std::lround(clip.maxY() * scale));
        parent.setClipRect(QRect(left, top, right - left, bottom - top));
    }
    parent.setOpacity(layer.layer.opacity);
    parent.drawImage(0, 0, layer.image);
    parent.restore();
}

}  // namespace

QPainterPath toPainterPath(const platform::Path& path, platform::FillRule rule) {
    QPainterPath result;
    result.setFillRule(rule == platform::FillRule::evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    const auto& points = path.points();
    std::size_t cursor = 0;
    auto q = [&points](std::size_t i) { return QPointF(points[i].x, points[i].y); };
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

QImage paintDrawList(const platform::DrawList& list, double devicePixelRatio) {
    const double scale = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const QSize pixels(static_cast<int>(std::ceil(list.size.width * scale)),
                       static_cast<int>(std::ceil(list.size.height * scale)));

    // The root is a layer too; unbalanced ends in the list are ignored, open layers are closed.
    std::vector<std::unique_ptr<Layer>> stack;
    auto push = [&](const platform::BeginLayer& layer) {
        stack.push_back(std::make_unique<Layer>(Layer{layer, transparentImage(pixels), nullptr}));
        beginPainting(*stack.back(), scale);
    };
    auto pop = [&] {
        std::unique_ptr<Layer> finished = std::move(stack.back());
        stack.pop_back();
        composite(*finished, *stack.back()->painter, scale);
    };
    push({});

    for (const platform::DrawCommand& command : list.commands) {
        std::visit(
            [&](const auto& step) {
                using Step = std::decay_t<decltype(step)>;
                if constexpr (std::is_same_v<Step, platform::BeginLayer>) {
                    push(step);
                } else if constexpr (std::is_same_v<Step, platform::EndLayer>) {
                    if (stack.size() > 1) {
                        pop();
                    }
                } else {
                    fill(*stack.back()->painter, step);
                }
            },
            command);
    }
    while (stack.size() > 1) {
        pop();
    }
    stack.back()->painter.reset();
    QImage image = std::move(stack.back()->image);
    image.setDevicePixelRatio(scale);
    return image;
}

}  // namespace wakecup::linux_backend
