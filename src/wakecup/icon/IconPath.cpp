// SPDX-License-Identifier: MIT
#include "wakecup/icon/IconPath.h"

#include <algorithm>
#include <cmath>

namespace wakecup {

// Turns command lists and unit points into drawable paths inside a target rectangle. A changing
// outline is first reduced to one pose, interpolated between the two keyframes around the
// requested time; the pose then goes through the same builder as a fixed outline. Commands and
// points are tied only by their order, so the builder moves a cursor through the points by the
// number each command takes.
std::size_t pointsConsumed(std::span<const IconCommand> commands) {
    std::size_t total = 0;
    for (IconCommand command : commands) {
        total += pointsConsumed(command);
    }
    return total;
}

std::vector<Point> MorphingIconPathData::points(double time) const {
    if (keyframes.empty()) {
        return {};
    }
    if (time <= keyframes.front().time) {
        return keyframes.front().points;
    }
    // NaN fails every comparison, so it needs its own test. Past this line `time` lies strictly
    // between the first and last keyframe, so the search below finds a keyframe that has one
    // before it.
    if (time >= keyframes.back().time || std::isnan(time)) {
        return keyframes.back().points;
    }
    auto next = std::find_if(keyframes.begin() + 1, keyframes.end(),
                             [time](const IconPathKeyframe& k) { return k.time >= time; });
    const IconPathKeyframe& previous = *(next - 1);
    // Between keyframes at 0.2 and 0.6, time 0.3 gives 0.1 / 0.4 = 0.25, a quarter of the way.
    const double f = (time - previous.time) / (next->time - previous.time);
    const std::size_t count = std::min(previous.points.size(), next->points.size());
    std::vector<Point> result;
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Point a = previous.points[i];
        const Point b = next->points[i];
        result.push_back({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
    }
    return result;
}

platform::Path makeIconPath(std::span<const IconCommand> commands, std::span<const Point> points,
                            const Rect& rect) {
    platform::Path path;
    path.reserve(commands.size(), points.size());
    std::size_t cursor = 0;
    for (IconCommand command : commands) {
        // The cursor never passes the end of the points, so this unsigned subtraction cannot wrap.
        if (points.size() - cursor < pointsConsumed(command)) {
            break;
        }
        switch (command) {
            case IconCommand::move:
                path.moveTo(mapped(points[cursor], rect));
                break;
            case IconCommand::line:
                path.lineTo(mapped(points[cursor], rect));
                break;
            case IconCommand::curve:
                path.curveTo(mapped(points[cursor], rect), mapped(points[cursor + 1], rect),
                             mapped(points[cursor + 2], rect));
                break;
            case IconCommand::close:
                path.closeSubpath();
                break;
        }
        cursor += pointsConsumed(command);
    }
    return path;
}

}  // namespace wakecup
