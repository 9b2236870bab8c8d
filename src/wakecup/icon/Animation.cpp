// SPDX-License-Identifier: MIT
#include "wakecup/icon/Animation.h"

#include <algorithm>
#include <cmath>

namespace wakecup {

namespace {

// One coordinate of a cubic Bézier from 0 to 1 with control values p1 and p2.
double bezier(double s, double p1, double p2) {
    const double c = 3 * p1;
    const double b = 3 * (p2 - p1) - c;
    const double a = 1 - c - b;
    return ((a * s + b) * s + c) * s;
}

double bezierSlope(double s, double p1, double p2) {
    const double c = 3 * p1;
    const double b = 3 * (p2 - p1) - c;
    const double a = 1 - c - b;
    return (3 * a * s + 2 * b) * s + c;
}

}  // namespace

TimingCurve TimingCurve::cubicBezier(double x1, double y1, double x2, double y2) {
    TimingCurve curve;
    curve.isLinear_ = false;
    curve.x1_ = std::clamp(x1, 0.0, 1.0);  // keeps x monotonic, so every fraction has one answer
    curve.y1_ = y1;
    curve.x2_ = std::clamp(x2, 0.0, 1.0);
    curve.y2_ = y2;
    return curve;
}

double TimingCurve::operator()(double fraction) const {
    if (!(fraction > 0)) {
        return 0;
    }
    if (fraction >= 1) {
        return 1;
    }
    if (isLinear_) {
        return fraction;
    }
    // Find the curve parameter whose x is `fraction`: Newton's method, then bisection if it
    // does not settle.
    constexpr double epsilon = 1e-9;
    double s = fraction;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(s, x1_, x2_) - fraction;
        if (std::abs(error) < epsilon) {
            return bezier(s, y1_, y2_);
        }
        const double slope = bezierSlope(s, x1_, x2_);
        if (std::abs(slope) < 1e-6) {
            break;
        }
        s -= error / slope;
    }
    double low = 0;
    double high = 1;
    s = fraction;
    for (int i = 0; i < 64 && high - low > epsilon; ++i) {
        const double x = bezier(s, x1_, x2_);
        if (std::abs(x - fraction) < epsilon) {
            break;
        }
        (x < fraction ? low : high) = s;
        s = (low + high) / 2;
    }
    return bezier(s, y1_, y2_);
}

double AnimatedValue::Segment::value(platform::Date at) const {
    if (at < begins) {
        return from;
    }
    const double elapsed = (at - begins).count();
    if (duration <= 0 || elapsed >= duration) {
        return to;
    }
    return from + (to - from) * curve(elapsed / duration);
}

void AnimatedValue::animate(double target, platform::Date now, const Animation& animation) {
    if (target == target_) {
        return;
    }
    if (animation.duration <= 0 && animation.delay <= 0) {
        set(target);
        return;
    }
    const platform::Date begins = now + platform::Seconds(std::max(0.0, animation.delay));
    const double from = value(begins);

    // A segment that would begin no earlier than the new one never shows again.
    std::erase_if(segments_, [begins](const Segment& s) { return s.begins >= begins; });
    // Of the segments that have begun by now, only the latest still decides anything.
    const auto latestBegun = std::find_if(segments_.rbegin(), segments_.rend(),
                                          [now](const Segment& s) { return s.begins <= now; });
    if (latestBegun != segments_.rend()) {
        segments_.erase(segments_.begin(), std::prev(latestBegun.base()));
    }
    segments_.push_back({begins, std::max(0.0, animation.duration), animation.curve, from, target});
    target_ = target;
}

void AnimatedValue::set(double target) {
    segments_.clear();
    base_ = target;
    target_ = target;
}

double AnimatedValue::value(platform::Date at) const {
    for (auto it = segments_.rbegin(); it != segments_.rend(); ++it) {
        if (it->begins <= at) {
            return it->value(at);
        }
    }
    return base_;
}

bool AnimatedValue::isAnimating(platform::Date at) const {
    // Segments begin in creation order (animate() keeps it so): those from the latest one that
    // has begun onwards still decide the value.
    auto first = std::find_if(segments_.rbegin(), segments_.rend(),
                              [at](const Segment& s) { return s.begins <= at; });
    const auto start = first == segments_.rend() ? segments_.begin() : std::prev(first.base());
    return std::any_of(start, segments_.end(),
                       [at](const Segment& s) { return s.ends() > at && s.from != s.to; });
}

}  // namespace wakecup
