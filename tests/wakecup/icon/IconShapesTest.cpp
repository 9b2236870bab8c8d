// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "wakecup/icon/IconShapes.h"
#include "wakecup/icon/StatusIconGeometry.h"

namespace wakecup {
namespace {

using platform::Path;

// Checks the shapes that turn the icon's tables into paths for a given moment: the cup that morphs
// and tips, the steam that slides up and the window around it. Expected paths mostly come from the
// plain tables or from the untilted morph of the same time, so a difference comes from the tilt or
// shift laid on top. The cup and pour follow a time axis on which the tilt is reached, held and
// released, while the steam follows its own progress from 0 to 1. The last test drives the shapes
// through their animatable value and expects the same drawing as from direct construction.
constexpr double kPourTilt = -10.1015;
// Sits at the origin, so expected coordinates are simply unit values times 22.
const Rect kIconRect{0, 0, 22, 22};

TEST(TiltingCupShapeTest, TiltDegreesFollowsItsKeyframes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double time;
        double pourAngle;
        double degrees;
    };
    // The tilt runs from 0 at time 0 to the pour angle at 0.1429, holds it until 0.8571 and ends
    // at -0.4921 at time 1. Half of 0.1429 is 0.07145, which gives -10.1015 / 2 = -5.05075, or
    // -22.5 for a pour angle of -45. Outside 0 to 1 the end values hold, and NaN counts as the
    // start, unlike in the morph, where it selects the last pose.
    const Case cases[] = {
        {0, kPourTilt, 0},
        {0.07145, kPourTilt, -5.05075},
        {0.1429, kPourTilt, kPourTilt},
        {0.5, kPourTilt, kPourTilt},
        {0.8571, kPourTilt, kPourTilt},
        {(0.8571 + 1) / 2, kPourTilt, (kPourTilt - 0.4921) / 2},
        {1, kPourTilt, -0.4921},
        {1.5, kPourTilt, -0.4921},
        {-0.2, kPourTilt, 0},
        {nan, kPourTilt, 0},
        {0.5, -45, -45},
        {0.07145, -45, -22.5},
        {1, -45, -0.4921},
    };
    for (const Case& c : cases) {
        const TiltingCupShape shape{StatusIconGeometry::cup, c.time, c.pourAngle};
        EXPECT_NEAR(shape.tiltDegrees(), c.degrees, 1e-9)
            << "time " << c.time << ", angle " << c.pourAngle;
    }
    // Exactly the pour angle where it is held.
    EXPECT_EQ((TiltingCupShape{StatusIconGeometry::cup, 0.8571, kPourTilt}.tiltDegrees()),
              kPourTilt);
}

TEST(TiltingCupShapeTest, UprightAtTimeZeroAndTurnedAboutThePivotAtRest) {
    // Compared for exact equality, so at time 0 the tilt may not add even a rounding error.
    const MorphingIconShape plain{StatusIconGeometry::cup, 0};
    EXPECT_EQ((TiltingCupShape{StatusIconGeometry::cup, 0, kPourTilt}.path(kIconRect)),
              plain.path(kIconRect));

    // At rest the full cup is turned by the small resting tilt about the bowl's middle.
    const Rect rect{3, 5, 22, 22};
    // The rectangle is moved off the origin so that a pivot computed without the offset would be
    // noticed.
    const Path tilted = TiltingCupShape{StatusIconGeometry::cup, 1, kPourTilt}.path(rect);
    const Path upright = MorphingIconShape{StatusIconGeometry::cup, 1}.path(rect);
    ASSERT_EQ(tilted.points().size(), upright.points().size());
    const double angle = -0.4921 * std::numbers::pi / 180;
    // The unit pivot (0.4907, 0.5773) mapped into the rectangle, which gives about (13.7954,
    // 17.7006).
    const Point pivot{3 + 0.4907 * 22, 5 + 0.5773 * 22};
    for (std::size_t i = 0; i < upright.points().size(); ++i) {
        const Point p = upright.points()[i];
        const double dx = p.x - pivot.x;
        const double dy = p.y - pivot.y;
        // An ordinary rotation about the pivot. Since y grows downwards, a negative angle raises
        // points to the right of the pivot and lowers those to its left.
        EXPECT_NEAR(tilted.points()[i].x, pivot.x + dx * std::cos(angle) - dy * std::sin(angle),
                    1e-9);
        EXPECT_NEAR(tilted.points()[i].y, pivot.y + dx * std::sin(angle) + dy * std::cos(angle),
                    1e-9);
    }
    EXPECT_EQ(tilted.elements(), upright.elements());
}

// Checks only the direction of the turn, with loose margins. Both paths use time 0.5, so the morph
// is the same in each and only the tilt can move a point.
TEST(TiltingCupShapeTest, NegativeAnglesLiftTheHandleAndLowerTheLeftRim) {
    const auto& points = StatusIconGeometry::cup.keyframes[1].points;
    const Path upright = MorphingIconShape{StatusIconGeometry::cup, 0.5}.path(kIconRect);
    const Path tilted = TiltingCupShape{StatusIconGeometry::cup, 0.5, kPourTilt}.path(kIconRect);
    // Point 53 is the handle's outermost point, point 12 the rim's left end.
    ASSERT_GT(points.size(), 53u);
    EXPECT_LT(tilted.points()[53].y, upright.points()[53].y - 1);
    EXPECT_GT(tilted.points()[12].y, upright.points()[12].y + 0.5);
}

// At time 1 the tilt has reached its resting value, which doesn't depend on the pour angle, so
// changing that angle must not alter a single coordinate. At 0.5 the angle is being held and has
// to show.
TEST(TiltingCupShapeTest, ThePourAngleChangesTheDrawingOnlyWhereItIsHeld) {
    auto path = [](double time, double angle) {
        return TiltingCupShape{StatusIconGeometry::cup, time, angle}.path(kIconRect);
    };
    EXPECT_EQ(path(1, kPourTilt), path(1, -45));
    EXPECT_NE(path(0.5, kPourTilt), path(0.5, -45));
}

TEST(SteamRiseShapeTest, RiseDistanceReachesFromTheWindowBottomToTheHighestPoint) {
    // The window's bottom at 0.4232 minus the highest steam point at 0.0546.
    EXPECT_NEAR(SteamRiseShape::riseDistance(), 0.3686, 1e-12);
}

TEST(SteamRiseShapeTest, SinksStraightDownByTheRiseDistance) {
    const Path atRest = SteamRiseShape{1}.path(kIconRect);
    EXPECT_EQ(atRest, makeIconPath(StatusIconGeometry::steam.commands,
                                   StatusIconGeometry::steam.points, kIconRect));

    struct Case {
        double progress;
        double drop;
    };
    // The drop is (1 - progress) * 0.3686 * 22, so progress 0.25 leaves three quarters of 8.1092,
    // which is 6.0819.
    for (const Case c : {Case{0, 8.1092}, Case{0.5, 4.0546}, Case{0.25, 6.0819}}) {
        const Path sunk = SteamRiseShape{c.progress}.path(kIconRect);
        ASSERT_EQ(sunk.points().size(), atRest.points().size());
        for (std::size_t i = 0; i < sunk.points().size(); ++i) {
            EXPECT_NEAR(sunk.points()[i].x, atRest.points()[i].x, 1e-12);
            EXPECT_NEAR(sunk.points()[i].y, atRest.points()[i].y + c.drop, 1e-9);
        }
    }

    // Sunk out of sight: the highest point sits on the window's bottom edge.
    const Rect sunk = SteamRiseShape{0}.path(kIconRect).controlPointBounds();
    EXPECT_NEAR(sunk.minY(), 0.4232 * 22, 1e-9);
}

// The window spans 0.3566 by 0.3726 in unit coordinates, hence 7.8452 by 8.1972 at size 22.
TEST(SteamWindowShapeTest, IsTheWindowMappedIntoTheRectangle) {
    const Path window = SteamWindowShape{}.path(kIconRect);
    ASSERT_EQ(window.subpathCount(), 1u);
    EXPECT_TRUE(window.isSubpathClosed(0));
    const Rect bounds = window.controlPointBounds();
    EXPECT_NEAR(bounds.x, 7.0708, 1e-9);
    EXPECT_NEAR(bounds.y, 1.1132, 1e-9);
    EXPECT_NEAR(bounds.width, 7.8452, 1e-9);
    EXPECT_NEAR(bounds.height, 8.1972, 1e-9);

    // An offset, non-square rectangle shows that x scales by the width and y by the height.
    const Rect moved = SteamWindowShape{}.path({10, 20, 44, 22}).controlPointBounds();
    EXPECT_NEAR(moved.x, 10 + 0.3214 * 44, 1e-9);
    EXPECT_NEAR(moved.y, 20 + 0.0506 * 22, 1e-9);
}

TEST(IconShapeTest, AnimatableDataIsTheAnimatedField) {
    MorphingIconShape morphing{StatusIconGeometry::pour, 0};
    // 0.8571 is the pour's fourth keyframe, so the path must match that pose exactly.
    morphing.setAnimatableData(0.8571);
    EXPECT_EQ(morphing.animatableData(), 0.8571);
    EXPECT_EQ(morphing.path(kIconRect),
              makeIconPath(StatusIconGeometry::pour.commands,
                           StatusIconGeometry::pour.keyframes[3].points, kIconRect));

    TiltingCupShape cup{StatusIconGeometry::cup, 0, -45};
    // Only the time is animated; the pour angle given at construction has to survive.
    cup.setAnimatableData(0.5);
    EXPECT_EQ(cup.time, 0.5);
    EXPECT_EQ(cup.pourAngle, -45);

    SteamRiseShape steam{0};
    steam.setAnimatableData(1);
    EXPECT_EQ(steam.path(kIconRect), SteamRiseShape{1}.path(kIconRect));
}

}  // namespace
}  // namespace wakecup
