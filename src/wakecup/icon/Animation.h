// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <vector>

#include "platform/Clock.h"

namespace wakecup {

// Maps the elapsed fraction of an animation (0…1) to the fraction of the change shown.
class TimingCurve {
  public:
    static TimingCurve linear() { return TimingCurve(); }
    // The standard curves as cubic Béziers through (0, 0) and (1, 1).
    static TimingCurve easeOut() { return cubicBezier(0, 0, 0.58, 1); }
    static TimingCurve easeInOut() { return cubicBezier(0.42, 0, 0.58, 1); }
    static TimingCurve cubicBezier(double x1, double y1, double x2, double y2);

    // Clamps `fraction` to 0…1 first; not a number counts as 0.
    double operator()(double fraction) const;

  private:
    TimingCurve() = default;

    bool isLinear_ = true;
    double x1_ = 0, y1_ = 0, x2_ = 1, y2_ = 1;
};

// How a value moves to a new target: curve, duration and the wait before it starts.
struct Animation {
    TimingCurve curve = TimingCurve::linear();
    double duration = 0;  // seconds
    double delay = 0;     // seconds

    static Animation linear(double duration) { return {TimingCurve::linear(), duration, 0}; }
    static Animation easeOut(double duration) { return {TimingCurve::easeOut(), duration, 0}; }
    static Animation easeInOut(double duration) { return {TimingCurve::easeInOut(), duration, 0}; }
    Animation delayed(double seconds) const { return {curve, duration, seconds}; }
};

// One number driven towards its target by animations on a clock given with every call.
// A new target never makes the value jump: the running motion goes on until the new animation
// starts (after its delay), and the new animation starts from the value shown at that moment.
// Times passed to it are expected not to go backwards.
class AnimatedValue {
  public:
    explicit AnimatedValue(double value = 0) : base_(value), target_(value) {}

    // Moves to `target` with `animation` started at `now`; nothing happens if it is the target
    // already. A zero duration and delay makes the change at once.
    void animate(double target, platform::Date now, const Animation& animation);
    // Takes `target` at once, dropping every animation.
    void set(double target);

    double value(platform::Date at) const;
    double target() const { return target_; }
    // Whether the value may still change after `at`.
    bool isAnimating(platform::Date at) const;

  private:
    struct Segment {
        platform::Date begins;  // the motion starts here, after the delay
        double duration;
        TimingCurve curve;
        double from;
        double to;

        double value(platform::Date at) const;
        platform::Date ends() const { return begins + platform::Seconds(duration); }
    };

    // Segments in order of creation. At any time the latest created segment that has begun
    // decides the value; before any has begun, `base_` does.
    std::vector<Segment> segments_;
    double base_;
    double target_;
};

}  // namespace wakecup
