// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "platform/StatusBar.h"

// Plain drawing values: points, rectangles, paths, colours and a draw list. The portable code
// describes a picture with them; a back end paints it.
namespace wakecup::platform {

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

// Origin at the top-left corner, y downward.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr double minX() const { return x; }
    constexpr double minY() const { return y; }
    constexpr double maxX() const { return x + width; }
    constexpr double maxY() const { return y + height; }
    constexpr double midX() const { return x + width / 2; }
    constexpr double midY() const { return y + height / 2; }

    bool operator==(const Rect&) const = default;
};

// Maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty).
struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    static AffineTransform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    // In y-down space a positive angle turns clockwise on screen.
    static AffineTransform rotation(double radians) {
        const double cosine = std::cos(radians);
        const double sine = std::sin(radians);
        return {cosine, sine, -sine, cosine, 0, 0};
    }

    // The transform that applies `first`, then this one.
    AffineTransform concatenating(const AffineTransform& first) const {
        return {a * first.a + c * first.b,        b * first.a + d * first.b,
                a * first.c + c * first.d,        b * first.c + d * first.d,
                a * first.tx + c * first.ty + tx, b * first.tx + d * first.ty + ty};
    }
    // This transform preceded by a translation / rotation, as the usual graphics APIs compose.
    AffineTransform translatedBy(double dx, double dy) const {
        return concatenating(translation(dx, dy));
    }
    AffineTransform rotatedBy(double radians) const { return concatenating(rotation(radians)); }

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

    bool operator==(const AffineTransform&) const = default;
};

// A vector outline made of subpaths of straight lines and cubic Bézier curves.
class Path {
  public:
    enum class Element { move, line, curve, close };

    void moveTo(Point p) {
        elements_.push_back(Element::move);
        points_.push_back(p);
        hasCurrentPoint_ = true;
    }
    // Without a current point a line or curve starts a new subpath at its end point.
    void lineTo(Point p) {
        if (!hasCurrentPoint_) {
            moveTo(p);
            return;
        }
        elements_.push_back(Element::line);
        points_.push_back(p);
    }
    void curveTo(Point control1, Point control2, Point end) {
        if (!hasCurrentPoint_) {
            moveTo(end);
            return;
        }
        elements_.push_back(Element::curve);
        points_.insert(points_.end(), {control1, control2, end});
    }
    // Closing returns to the subpath's start; a following line or curve starts from there.
    void closeSubpath() {
        if (!hasCurrentPoint_ || elements_.back() == Element::close) {
            return;
        }
        elements_.push_back(Element::close);
    }

    void addRect(const Rect& rect) {
        moveTo({rect.minX(), rect.minY()});
        lineTo({rect.maxX(), rect.minY()});
        lineTo({rect.maxX(), rect.maxY()});
        lineTo({rect.minX(), rect.maxY()});
        closeSubpath();
    }
    // An ellipse inscribed in `rect`, four cubic arcs, clockwise on screen.
    void addEllipse(const Rect& rect) {
        constexpr double kappa = 0.5522847498307936;  // 4/3·(√2 − 1)
        const double rx = rect.width / 2;
        const double ry = rect.height / 2;
        const double cx = rect.midX();
        const double cy = rect.midY();
        const double ox = rx * kappa;
        const double oy = ry * kappa;
        moveTo({cx + rx, cy});
        curveTo({cx + rx, cy + oy}, {cx + ox, cy + ry}, {cx, cy + ry});
        curveTo({cx - ox, cy + ry}, {cx - rx, cy + oy}, {cx - rx, cy});
        curveTo({cx - rx, cy - oy}, {cx - ox, cy - ry}, {cx, cy - ry});
        curveTo({cx + ox, cy - ry}, {cx + rx, cy - oy}, {cx + rx, cy});
        closeSubpath();
    }
    void addPath(const Path& other) {
        elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
        points_.insert(points_.end(), other.points_.begin(), other.points_.end());
        hasCurrentPoint_ = hasCurrentPoint_ || other.hasCurrentPoint_;
    }

    bool isEmpty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    // The points in element order: one for move and line, three for curve, none for close.
    const std::vector<Point>& points() const { return points_; }

    std::size_t subpathCount() const {
        return static_cast<std::size_t>(
            std::count(elements_.begin(), elements_.end(), Element::move));
    }
    // Whether subpath `index` (in order of its move) ends with a close.
    bool isSubpathClosed(std::size_t index) const {
        std::size_t subpath = 0;
        bool inside = false;
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            if (elements_[i] == Element::move) {
                if (inside) {
                    return false;
                }
                inside = subpath++ == index;
            } else if (elements_[i] == Element::close && inside) {
                return true;
            }
        }
        return false;
    }

    void apply(const AffineTransform& transform) {
        for (Point& p : points_) {
            p = transform.apply(p);
        }
    }
    Path transformed(const AffineTransform& transform) const {
        Path copy = *this;
        copy.apply(transform);
        return copy;
    }
    // The smallest rectangle holding every point, control points included; zero for an empty path.
    Rect controlPointBounds() const {
        if (points_.empty()) {
            return {};
        }
        double minX = std::numeric_limits<double>::infinity();
        double minY = minX;
        double maxX = -minX;
        double maxY = -minX;
        for (const Point& p : points_) {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
        return {minX, minY, maxX - minX, maxY - minY};
    }

    void reserve(std::size_t elements, std::size_t points) {
        elements_.reserve(elements);
        points_.reserve(points);
    }

    bool operator==(const Path& other) const {
        return elements_ == other.elements_ && points_ == other.points_;
    }

  private:
    std::vector<Element> elements_;
    std::vector<Point> points_;
    bool hasCurrentPoint_ = false;
};

// A colour in sRGB with straight (not premultiplied) alpha, every component 0…1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    Color withAlpha(double a) const { return {red, green, blue, a}; }
    // Component-wise mix: 0 gives this colour, 1 gives `other`.
    Color mixed(const Color& other, double fraction) const {
        if (fraction <= 0) {
            return *this;
        }
        if (fraction >= 1) {
            return other;
        }
        auto mix = [fraction](double from, double to) { return from + (to - from) * fraction; };
        return {mix(red, other.red), mix(green, other.green), mix(blue, other.blue),
                mix(alpha, other.alpha)};
    }

    bool operator==(const Color&) const = default;
};

enum class ColorScheme { light, dark };

// What a view needs to know about where it is shown.
struct Appearance {
    ColorScheme scheme = ColorScheme::light;
    // The colour of primary content (text, glyphs) on this appearance's background.
    Color primary{0, 0, 0, 1};
    // The platform's orange accent for this appearance.
    Color systemOrange{1.0, 0.584, 0.0, 1};

    static Appearance light() { return {ColorScheme::light, {0, 0, 0, 1}, {1.0, 0.584, 0.0, 1}}; }
    static Appearance dark() { return {ColorScheme::dark, {1, 1, 1, 1}, {1.0, 0.624, 0.039, 1}}; }
};

enum class FillRule { nonZero, evenOdd };

// How a fill combines with what lies under it in its layer.
enum class BlendMode {
    normal,          // paints over
    destinationOut,  // erases where the fill covers, in proportion to its alpha
};

// Starts a layer: everything up to the matching EndLayer is drawn into a transparent group that
// is composited onto its parent once, at EndLayer.
struct BeginLayer {
    // Applied to the whole group when it is composited.
    double opacity = 1;
    // The group is kept only where this path covers it (antialiased, non-zero rule).
    std::optional<Path> mask;
    // The group is cut to this rectangle (not antialiased).
    std::optional<Rect> clip;

    bool operator==(const BeginLayer&) const = default;
};

struct EndLayer {
    bool operator==(const EndLayer&) const = default;
};

struct FillPath {
    Path path;
    Color color;
    FillRule rule = FillRule::nonZero;
    BlendMode blend = BlendMode::normal;
    bool antialiased = true;

    bool operator==(const FillPath&) const = default;
};

using DrawCommand = std::variant<BeginLayer, EndLayer, FillPath>;

// A picture of `size` points, painted command by command, in point coordinates (y downward).
// Layers nest; every BeginLayer has its EndLayer.
struct DrawList {
    Size size;
    std::vector<DrawCommand> commands;

    void beginLayer(BeginLayer layer) { commands.emplace_back(std::move(layer)); }
    void endLayer() { commands.emplace_back(EndLayer{}); }
    void fill(FillPath fill) { commands.emplace_back(std::move(fill)); }
};

}  // namespace wakecup::platform
