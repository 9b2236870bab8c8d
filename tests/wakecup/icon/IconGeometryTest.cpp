// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "wakecup/icon/IconPath.h"
#include "wakecup/icon/StatusIconGeometry.h"

namespace wakecup {
namespace {

using platform::Path;

// Pins the icon's point tables to known counts and coordinates, then checks the code that maps
// them into rectangles, builds paths from them and blends them over time. A table pairs one
// command list with one or more poses, and each pose must supply exactly the points those commands
// use up. The table tests therefore come first: the path and interpolation tests below index into
// the same tables and take their shape for granted. Interpolation is checked at the keyframes,
// between them, outside their range and at NaN, and finally on small hand-made lists with missing
// or uneven poses.
constexpr double kTolerance = 1e-9;

// Compares each coordinate separately, not the distance between the points. A tolerance of 0
// demands exact equality, since EXPECT_NEAR passes only when the difference is no larger than the
// tolerance. Failures are reported from inside this helper, so a SCOPED_TRACE in the caller is
// what tells which case failed.
void expectPointNear(Point actual, Point expected, double tolerance = kTolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// --- The tables -----------------------------------------------------------------------------

struct SampledPoint {
    std::size_t index;
    Point point;
};

// Refers to the tables instead of copying them: commands is a reference and poses holds pointers,
// so the geometry must outlive every case. The outer index of samples matches the index in poses,
// and both lists must have the same length.
struct TableCase {
    std::string name;
    const std::vector<IconCommand>& commands;
    std::vector<const std::vector<Point>*> poses;
    std::size_t commandCount;
    std::size_t pointCount;
    std::vector<std::vector<SampledPoint>> samples;  // per pose
};

// Builds the expectations for the four tables. A keyframe that doesn't exist makes at() throw here
// instead of yielding a bad pointer. Whoever adds a pose must also add a group of samples for it,
// or the length check in the test below fails.
std::vector<TableCase> tableCases() {
    const auto& cup = StatusIconGeometry::cup;
    const auto& pour = StatusIconGeometry::pour;
    return {
        {"body",
         StatusIconGeometry::body.commands,
         {&StatusIconGeometry::body.points},
         10,
         23,
         {{{0, {0.5041, 0.9017}}, {13, {0.4902, 0.7821}}, {22, {0.5041, 0.9017}}}}},
        {"steam",
         StatusIconGeometry::steam.commands,
         {&StatusIconGeometry::steam.points},
         38,
         95,
         {{{19, {0.4002, 0.0546}},
           {31, {0.395, 0.339}},
           {51, {0.5052, 0.0546}},
           {83, {0.61, 0.0546}},
           {94, {0.6048, 0.339}}}}},
        {"cup",
         cup.commands,
         {&cup.keyframes.at(0).points, &cup.keyframes.at(1).points},
         40,
         68,
         {{{0, {0.2552, 0.6217}},
           {4, {0.754, 0.6084}},
           {9, {0.2278, 0.6122}},
           {67, {0.7615, 0.5981}}},
          {{0, {0.2552, 0.6217}},
           {4, {0.6917, 0.4814}},
           {9, {0.2371, 0.4697}},
           {10, {0.2268, 0.4599}},
           {67, {0.7615, 0.5981}}}}},
        {"pour",
         pour.commands,
         {&pour.keyframes.at(0).points, &pour.keyframes.at(1).points, &pour.keyframes.at(2).points,
          &pour.keyframes.at(3).points},
         6,
         9,
         {{{0, {0.0997, -0.2082}}, {8, {0.0997, -0.2082}}},
          {{3, {0.4785, 0.557}}},
          {{7, {0.1766, -0.162}}},
          {{2, {0.4801, 0.7434}}, {8, {0.395, 0.5244}}}}},
    };
}

// All poses of a table share its commands, so each pose is held to the same point count. A surplus
// or missing point would shift or cut short everything drawn after it.
TEST(IconGeometryTest, TablesHaveTheirCountsAndConsumeEveryPoint) {
    for (const TableCase& table : tableCases()) {
        SCOPED_TRACE(table.name);
        EXPECT_EQ(table.commands.size(), table.commandCount);
        // Must be fatal, because the loop below uses the pose index on samples too.
        ASSERT_EQ(table.poses.size(), table.samples.size());
        for (std::size_t pose = 0; pose < table.poses.size(); ++pose) {
            SCOPED_TRACE("pose " + std::to_string(pose));
            const auto& points = *table.poses[pose];
            EXPECT_EQ(points.size(), table.pointCount);
            // Move and line take one point each, a curve takes three and close takes none, so the
            // sum over the commands has to equal the length of the pose.
            EXPECT_EQ(pointsConsumed(table.commands), points.size());
            for (const SampledPoint& sample : table.samples[pose]) {
                // Guards the indexing on the next line. Being fatal, it ends the whole test and
                // the remaining tables go unchecked.
                ASSERT_LT(sample.index, points.size());
                // Tolerance 0: the samples are the table's own literals, so no rounding is allowed
                // for.
                expectPointNear(points[sample.index], sample.point, 0);
            }
        }
    }
}

// Compares times exactly and in list order. The cup has no keyframe at 0, while the pour does,
// which is why the cup holds its first pose up to 0.1429 in the interpolation tests.
TEST(IconGeometryTest, KeyframesAreOnTheFillAxisInOrder) {
    auto times = [](const MorphingIconPathData& data) {
        std::vector<double> result;
        for (const auto& keyframe : data.keyframes) {
            result.push_back(keyframe.time);
        }
        return result;
    };
    EXPECT_EQ(times(StatusIconGeometry::cup), (std::vector<double>{0.1429, 0.7143}));
    EXPECT_EQ(times(StatusIconGeometry::pour), (std::vector<double>{0, 0.1429, 0.7143, 0.8571}));
}

// Collects the index of each point that differs at all between the two poses. Points 4 to 9 move,
// for instance point 4 from (0.754, 0.6084) to (0.6917, 0.4814), and the rest must be bit-for-bit
// equal, so that they stay still during the morph.
TEST(IconGeometryTest, OnlyTheBowlsInnerWallMovesBetweenTheCupPoses) {
    const auto& empty = StatusIconGeometry::cup.keyframes.at(0).points;
    const auto& full = StatusIconGeometry::cup.keyframes.at(1).points;
    // Both vectors are indexed by the same i below, so unequal lengths have to stop the test here.
    ASSERT_EQ(empty.size(), full.size());
    std::vector<std::size_t> moved;
    for (std::size_t i = 0; i < empty.size(); ++i) {
        if (!(empty[i] == full[i])) {
            moved.push_back(i);
        }
    }
    EXPECT_EQ(moved, (std::vector<std::size_t>{4, 5, 6, 7, 8, 9}));
}

// The rectangle holds an origin and a size, so its far edges are sums that may be off by rounding.
// They get a tolerance, while the near edges are compared almost exactly.
TEST(IconGeometryTest, SteamWindowSpansItsRange) {
    const Rect& window = StatusIconGeometry::steamWindow;
    EXPECT_DOUBLE_EQ(window.minX(), 0.3214);
    EXPECT_DOUBLE_EQ(window.minY(), 0.0506);
    EXPECT_NEAR(window.maxX(), 0.678, kTolerance);
    EXPECT_NEAR(window.maxY(), 0.4232, kTolerance);
}

// --- Mapping and building -------------------------------------------------------------------

TEST(IconPathTest, MapsUnitPointsIntoRectangles) {
    // The expected point is the rectangle's origin plus the unit coordinate times its width or
    // height.
    struct Case {
        Point unit;
        Rect rect;
        Point expected;
    };
    // In the 44 by 22 rectangle the centre lands at 2 + 22 and 3 + 11, so the axes scale
    // independently and the aspect ratio isn't kept. The last row gives 0.0997 * 22 = 2.1934 and
    // -0.2082 * 22 = -4.5804, which shows that points outside the unit square aren't clamped.
    const Case cases[] = {
        {{0.5, 0.5}, {2, 3, 22, 22}, {13, 14}},
        {{0.5, 0.5}, {2, 3, 44, 22}, {2 + 22, 3 + 11}},
        {{0, 0}, {2, 3, 22, 22}, {2, 3}},
        {{1, 1}, {2, 3, 22, 22}, {24, 25}},
        {{0.0997, -0.2082}, {0, 0, 22, 22}, {2.1934, -4.5804}},  // above the top edge stays there
    };
    for (const Case& c : cases) {
        expectPointNear(mapped(c.unit, c.rect), c.expected);
    }
}

TEST(IconPathTest, BuildsEveryCommandWithItsMappedPoints) {
    // One command of each kind, using 1 + 1 + 3 + 0 = 5 points.
    const std::vector<IconCommand> commands{IconCommand::move, IconCommand::line,
                                            IconCommand::curve, IconCommand::close};
    const std::vector<Point> points{{0, 0}, {1, 0}, {1, 0.5}, {0.5, 1}, {0, 1}};
    // Width and height differ so that swapping them would show. The point (0.5, 1) becomes 10 +
    // 0.5 * 2 = 11 and 20 + 1 * 4 = 24.
    const Path path = makeIconPath(commands, points, {10, 20, 2, 4});

    EXPECT_EQ(path.elements(),
              (std::vector<Path::Element>{Path::Element::move, Path::Element::line,
                                          Path::Element::curve, Path::Element::close}));
    EXPECT_EQ(path.points(),
              (std::vector<Point>{{10, 20}, {12, 20}, {12, 22}, {11, 24}, {10, 24}}));
}

TEST(IconPathTest, StopsWhereThePointsRunOut) {
    // The trailing line would need just one point and two are left over, yet it must not appear:
    // building ends at the first command that can't be served instead of skipping it.
    const std::vector<IconCommand> commands{IconCommand::move, IconCommand::line,
                                            IconCommand::curve, IconCommand::line};
    // The curve needs three points but only two are left.
    const std::vector<Point> points{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Path path = makeIconPath(commands, points, {0, 0, 1, 1});
    EXPECT_EQ(path.elements(),
              (std::vector<Path::Element>{Path::Element::move, Path::Element::line}));

    // Without points even the opening move fails, so the path stays empty.
    EXPECT_TRUE(makeIconPath(commands, {}, {0, 0, 1, 1}).isEmpty());
}

// Subpaths depend on the commands, so a single pose of the cup is enough to check them. The counts
// are fatal assertions because the loops then ask about subpaths by index.
TEST(IconPathTest, SubpathsOfTheGeometry) {
    const Rect rect{0, 0, 22, 22};
    const Path cup = makeIconPath(StatusIconGeometry::cup.commands,
                                  StatusIconGeometry::cup.keyframes[0].points, rect);
    ASSERT_EQ(cup.subpathCount(), 5u);
    EXPECT_FALSE(cup.isSubpathClosed(0)) << "the lone segment stays open";
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_TRUE(cup.isSubpathClosed(i)) << i;
    }

    const Path steam =
        makeIconPath(StatusIconGeometry::steam.commands, StatusIconGeometry::steam.points, rect);
    ASSERT_EQ(steam.subpathCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(steam.isSubpathClosed(i)) << i;
    }

    const Path body =
        makeIconPath(StatusIconGeometry::body.commands, StatusIconGeometry::body.points, rect);
    ASSERT_EQ(body.subpathCount(), 1u);
    EXPECT_TRUE(body.isSubpathClosed(0));
}

// --- Interpolation --------------------------------------------------------------------------

TEST(MorphingIconPathDataTest, HoldsTheEndPosesAndMeetsEveryKeyframe) {
    // Times before the first keyframe take the first pose and times after the last take the last
    // one. NaN, which compares false with every number, is expected to give the last pose: 1 for
    // the cup and 3 for the pour.
    const auto& cup = StatusIconGeometry::cup;
    const auto& pour = StatusIconGeometry::pour;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const MorphingIconPathData& data;
        double time;
        std::size_t keyframe;
    };
    const Case cases[] = {
        {cup, 0, 0},       {cup, 0.1429, 0}, {cup, -5, 0},   {cup, 0.7143, 1},  {cup, 1, 1},
        {cup, nan, 1},     {pour, -1, 0},    {pour, 0, 0},   {pour, 0.1429, 1}, {pour, 0.7143, 2},
        {pour, 0.8571, 3}, {pour, 0.9, 3},   {pour, nan, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "time " << c.time);
        const auto points = c.data.points(c.time);
        const auto& expected = c.data.keyframes[c.keyframe].points;
        ASSERT_EQ(points.size(), expected.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The small tolerance leaves room for rounding in case a keyframe's time is reached by
            // blending.
            expectPointNear(points[i], expected[i], 1e-12);
        }
    }
}

TEST(MorphingIconPathDataTest, InterpolatesLinearlyBetweenKeyframes) {
    const auto& cup = StatusIconGeometry::cup;
    // 0.4286 is the midpoint of the cup's keyframes, (0.1429 + 0.7143) / 2, so each moving point
    // should lie halfway between its two positions.
    const auto halfway = cup.points(0.4286);
    expectPointNear(halfway[6], {0.49765, 0.6189}, 1e-4);
    for (double time : {0.2, 0.4286, 0.6}) {
        const auto points = cup.points(time);
        // None of these indices is among the moving points 4 to 9, so blending must leave them in
        // place at any time.
        for (std::size_t i : {0, 3, 10, 23, 67}) {  // equal in both poses
            expectPointNear(points[i], cup.keyframes[0].points[i], 1e-12);
        }
    }

    // A quarter of the way from the pour's first to its second pose.
    const auto& pour = StatusIconGeometry::pour;
    // The pour's first keyframe is at 0, so a quarter of the second one's time is a quarter of the
    // way. Point 3 should then have covered a quarter of the distance on both axes.
    const auto quarter = pour.points(0.1429 / 4);
    const Point a = pour.keyframes[0].points[3];
    const Point b = pour.keyframes[1].points[3];
    expectPointNear(quarter[3], {a.x + (b.x - a.x) / 4, a.y + (b.y - a.y) / 4}, 1e-12);
}

TEST(MorphingIconPathDataTest, DegenerateKeyframeLists) {
    // Commands alone aren't enough: without keyframes there is no pose to return, and the result
    // is empty.
    const MorphingIconPathData none{{IconCommand::move}, {}};
    EXPECT_TRUE(none.points(0.5).empty());

    // A lone keyframe leaves nothing to blend with, so its pose applies before, at and after its
    // time, and for NaN too.
    const MorphingIconPathData single{{IconCommand::move}, {{0.3, {{0.25, 0.75}}}}};
    for (double time : {-1.0, 0.3, 0.5, 2.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(single.points(time), (std::vector<Point>{{0.25, 0.75}})) << time;
    }

    // Poses of unequal length pair up as far as the shorter one goes.
    const MorphingIconPathData uneven{{IconCommand::move, IconCommand::line},
                                      {{0, {{0, 0}, {1, 1}}}, {1, {{1, 1}}}}};
    EXPECT_EQ(uneven.points(0.5), (std::vector<Point>{{0.5, 0.5}}));
}

}  // namespace
}  // namespace wakecup
