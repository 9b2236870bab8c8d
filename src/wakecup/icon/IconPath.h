// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/Drawing.h"

namespace wakecup {

using platform::Point;
using platform::Rect;

// One drawing step of an outline; steps compare by kind only.
enum class IconCommand { move, line, curve, close };

// How many points a command takes from the point list.
constexpr std::size_t pointsConsumed(IconCommand command) {
    switch (command) {
        case IconCommand::move:
        case IconCommand::line:
            return 1;
        case IconCommand::curve:
            return 3;
        case IconCommand::close:
            return 0;
    }
    return 0;
}

std::size_t pointsConsumed(std::span<const IconCommand> commands);

// A fixed outline in unit coordinates (y downward). The points are consumed in order by the
// commands.
struct IconPathData {
    std::vector<IconCommand> commands;
    std::vector<Point> points;
};

// One pose of a changing outline.
struct IconPathKeyframe {
    double time = 0;
    std::vector<Point> points;
};

// A changing outline: poses over one command list, at strictly increasing times, each with as
// many points as the commands consume.
struct MorphingIconPathData {
    std::vector<IconCommand> commands;
    std::vector<IconPathKeyframe> keyframes;

    // The pose at `time`, linear between keyframes, holding the end poses outside them. Not a
    // number gives the last pose; no keyframes give no points.
    std::vector<Point> points(double time) const;
};

// Maps a unit point into `rect`; width and height scale independently.
constexpr Point mapped(Point unit, const Rect& rect) {
    return {rect.minX() + unit.x * rect.width, rect.minY() + unit.y * rect.height};
}

// Builds the outline inside `rect`. Stops at the first command whose points are missing, so a
// short point list gives the outline up to there.
platform::Path makeIconPath(std::span<const IconCommand> commands, std::span<const Point> points,
                            const Rect& rect);

}  // namespace wakecup
