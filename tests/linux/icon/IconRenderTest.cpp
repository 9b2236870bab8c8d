// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/linux/icon/DrawListPainter.h"
#include "platform/linux/icon/IconOutline.h"
#include "support/ManualMainQueue.h"
#include "wakecup/icon/CoffeeCupSymbol.h"
#include "wakecup/icon/IconShapes.h"
#include "wakecup/icon/StatusIconGeometry.h"
#include "wakecup/icon/StatusIconView.h"

namespace wakecup {
namespace {

using linux_backend::paintDrawList;
using linux_backend::withOutline;
using platform::Color;
using platform::DrawList;

// Painting needs no display; Qt still wants an application object for some of it.
class QtEnvironment : public ::testing::Environment {
  public:
    // The platform must be in the environment before the application is constructed, since that is
    // when Qt loads its platform plugin. The last argument replaces a value inherited from the
    // shell.
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    // Ends the application while main() is still running, not during static destruction.
    void TearDown() override { app_.reset(); }

  private:
    // QGuiApplication keeps references to argc and argv, so they are members, declared before app_
    // in order to outlive it.
    int argc_ = 1;
    char name_[16] = "icon_render";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};
// The variable exists to make the call run before main(), ahead of the tests. GoogleTest takes
// ownership of the environment and deletes it.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// With no green or blue in the tint, any trace of either in a picture comes from something painted
// in another colour.
constexpr Color kRed{1, 0, 0, 1};
const platform::Rect kSymbolFrame{0, 0, 22, 22};

QImage paintSymbol(const CoffeeCupSymbol& symbol, double scale) {
    DrawList list;
    list.size = {22, 22};
    symbol.draw(list, kSymbolFrame);
    return paintDrawList(list, scale);
}

// Uses the same canvas as paintSymbol but fills one bare path, so a test sees the effect of the
// fill rule without the symbol's other parts.
QImage paintPath(const platform::Path& path, platform::FillRule rule, double scale) {
    DrawList list;
    list.size = {22, 22};
    list.fill({.path = path, .color = kRed, .rule = rule});
    return paintDrawList(list, scale);
}

// Alpha of the pixel under a point given in points.
int alphaAt(const QImage& image, double x, double y) {
    // The product is cut down to a pixel index: 19.1 points at 4 pixels per point is 76.4, so
    // pixel 76. The point has to lie inside the image.
    const double scale = image.devicePixelRatio();
    return qAlpha(image.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale)));
}

// Counts a faintly covered edge pixel as much as a solid one, so this is a pixel count and not an
// area.
int coveredPixels(const QImage& image) {
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            covered += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return covered;
}

TEST(IconRenderTest, ARedTintShowsNothingButRed) {
    const CoffeeCupSymbol poses[] = {
        {.fill = 0.3, .steam = 0.5, .showsPour = true, .pourTilt = -10.1015, .tint = kRed},
        {.fill = 1, .steam = 1, .showsPour = true, .pourTilt = -10.1015, .tint = kRed},
        {.fill = 0.5, .steam = 0.2, .showsPour = false, .pourTilt = -45, .tint = kRed},
    };
    for (double scale : {1.0, 2.0}) {
        for (const CoffeeCupSymbol& pose : poses) {
            SCOPED_TRACE(::testing::Message() << "fill " << pose.fill << " at " << scale << "x");
            const QImage image = paintSymbol(pose, scale);
            int covered = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);  // premultiplied
                    // Clear pixels would pass the colour checks anyway, but they must not enter
                    // the count below.
                    if (qAlpha(pixel) == 0) {
                        continue;
                    }
                    ++covered;
                    ASSERT_EQ(qGreen(pixel), 0) << x << "," << y;
                    ASSERT_EQ(qBlue(pixel), 0) << x << "," << y;
                    // Premultiplied pure red has its red equal to its alpha: half coverage gives
                    // about 128 in both. The tolerance of 1 is for rounding.
                    ASSERT_NEAR(qRed(pixel), qAlpha(pixel), 1) << x << "," << y;
                }
            }
            // Keeps the colour checks from passing on an empty picture. At scale 1 more than 484 /
            // 5 = 96 pixels must be painted.
            EXPECT_GT(covered, image.width() * image.height() / 5);
        }
    }
}

TEST(IconRenderTest, ATranslucentTintAppliesOnceWhereThePartsOverlap) {
    const CoffeeCupSymbol symbol{
        .fill = 0.5, .steam = 1, .showsPour = true, .pourTilt = -10.1015, .tint = {0, 0, 1, 0.5}};
    const QImage image = paintSymbol(symbol, 2);
    // The highest alpha is enough: soft edges only lower it, while parts blended one over the
    // other would raise it to about 191 (0.75 of 255). One application of 0.5 gives 127.5, hence
    // 128 give or take 1.
    int highest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            highest = std::max(highest, qAlpha(image.pixel(x, y)));
        }
    }
    EXPECT_NEAR(highest, 128, 1) << "stream over cup must not darken";
}

TEST(IconRenderTest, TheNonZeroRuleKeepsTheBowlJoinedToTheRim) {
    const platform::Path fullCup =
        MorphingIconShape{StatusIconGeometry::cup, 0.7143}.path(kSymbolFrame);
    // Both images come from the same path, so any difference is the fill rule's. Scale 8 makes the
    // thin overlap wide enough to hit a fully covered pixel.
    const QImage nonZero = paintPath(fullCup, platform::FillRule::nonZero, 8);
    const QImage evenOdd = paintPath(fullCup, platform::FillRule::evenOdd, 8);
    // Where the bowl's side walls run up into the rim's outer ellipse, left and right (on the
    // right, left of where the handle joins).
    for (double x : {0.205, 0.762}) {
        SCOPED_TRACE(x);
        // The walls and the rim overlap here. Non-zero adds up outlines running the same way and
        // fills the spot; even-odd counts an even number of crossings and leaves a hole.
        EXPECT_EQ(alphaAt(nonZero, x * 22, 0.42 * 22), 255);
        EXPECT_EQ(alphaAt(evenOdd, x * 22, 0.42 * 22), 0) << "even-odd would cut a sliver here";
    }
    // The rim's inner ellipse stays open either way.
    EXPECT_EQ(alphaAt(nonZero, 0.49 * 22, 0.39 * 22), 0);
}

TEST(IconRenderTest, TheFullCupRestsTiltedByTheRestingAngle) {
    // The tilt is under half a degree, so it needs a large picture to show: 60 pixels from the
    // pivot, 0.4921 degrees moves an edge by about half a pixel.
    constexpr double scale = 8;
    // The -10.1015 passed in is not the angle drawn: the reference that has to match is turned by
    // only -0.4921 degrees.
    const platform::Path tilted =
        TiltingCupShape{StatusIconGeometry::cup, 1, -10.1015}.path(kSymbolFrame);
    const platform::Path upright = MorphingIconShape{StatusIconGeometry::cup, 1}.path(kSymbolFrame);
    const QImage drawn = paintPath(tilted, platform::FillRule::nonZero, scale);

    // Qt's own rotation of the upright cup about the pivot, as the reference.
    auto reference = [&](double degrees) {
        // This image keeps a pixel ratio of 1, so the painter works in raw pixels; that is why the
        // pivot and the path are multiplied by the scale.
        QImage image(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QTransform rotation;
        // QTransform applies the last call first: the pivot moves to the origin, the path turns,
        // and the pivot moves back. Swapping the two translations would turn the cup about another
        // point.
        rotation.translate(0.4907 * 22 * scale, 0.5773 * 22 * scale);
        rotation.rotate(degrees);
        rotation.translate(-0.4907 * 22 * scale, -0.5773 * 22 * scale);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(
            rotation.map(linux_backend::toPainterPath(upright, platform::FillRule::nonZero, scale)),
            Qt::red);
        return image;
    };
    // Takes the largest difference and not an average, because a small tilt changes edge pixels
    // only and would be lost among the equal ones.
    auto largestDifference = [&](const QImage& other) {
        int largest = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                largest = std::max(largest,
                                   std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(other.pixel(x, y))));
            }
        }
        return largest;
    };
    // Up to 8 of 255 is allowed for differences in edge smoothing. The next two checks show that
    // the limit means something: no turn, or the opposite one, misses by more than 60.
    EXPECT_LE(largestDifference(reference(-0.4921)), 8);
    EXPECT_GT(largestDifference(reference(0)), 60) << "the tilt is visible";
    EXPECT_GT(largestDifference(reference(0.4921)), 60) << "and turns the right way";
}

TEST(IconRenderTest, SteamShowsOnlyInsideItsWindow) {
    // The two symbols differ in steam alone, so every changed pixel below is the steam's doing.
    const CoffeeCupSymbol without{.fill = 1, .steam = 0, .pourTilt = -10.1015, .tint = kRed};
    CoffeeCupSymbol with = without;
    const platform::Rect window{0.3214 * 22, 0.0506 * 22, 0.3566 * 22, 0.3726 * 22};
    for (double steam : {0.3, 0.7, 1.0}) {
        with.steam = steam;
        const QImage a = paintSymbol(without, 2);
        const QImage b = paintSymbol(with, 2);
        int changedInside = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) == b.pixel(x, y)) {
                    continue;
                }
                // The pixel's centre in points at 2 pixels per point: column 15 gives 15.5 / 2 =
                // 7.75.
                const double px = (x + 0.5) / 2;
                const double py = (y + 0.5) / 2;
                // The half point of slack is one pixel at this scale, for an edge that falls
                // within a pixel.
                ASSERT_TRUE(px > window.minX() - 0.5 && px < window.maxX() + 0.5 &&
                            py > window.minY() - 0.5 && py < window.maxY() + 0.5)
                    << "steam outside its window at " << px << "," << py;
                ++changedInside;
            }
        }
        // Without this the test would pass if no steam were drawn at all.
        EXPECT_GT(changedInside, 10) << steam;
    }
}

class IconViewRenderTest : public ::testing::Test {
  protected:
    QImage render(double scale) {
        return paintDrawList(view->render({26, 26}, queue->now(), platform::Appearance::light()),
                             scale);
    }

    // The order of these members matters: the clock captures the queue, and the model and the view
    // are built from the clock. They share one time, which the tests move by hand, so each render
    // is repeatable.
    std::shared_ptr<testing::ManualMainQueue> queue = std::make_shared<testing::ManualMainQueue>();
    std::function<platform::Date()> clock = [queue = queue] { return queue->now(); };
    std::shared_ptr<StatusIconModel> model = std::make_shared<StatusIconModel>(clock);
    std::shared_ptr<StatusIconView> view = std::make_shared<StatusIconView>(model, clock);
};

TEST_F(IconViewRenderTest, TheTimerBadgeErasesAGapAroundTheClock) {
    model->update(SleepState::Mode::keepAwake, false, false);
    // The picture depends on the time since the update, so the clock is moved on to get past the
    // first frames of the change.
    queue->advance(2);
    const QImage plain = render(4);
    model->update(SleepState::Mode::keepAwake, false, true);
    queue->advance(1);
    const QImage badged = render(4);

    // The badge is centred at (19, 19) in the 26-point box: 2 points of margin, then
    // (17, 17) in the 22-point content.
    const double gapX = 19 - 5.5 / std::sqrt(2.0);  // in the gap ring, towards the bowl
    EXPECT_EQ(alphaAt(plain, gapX, gapX), 255) << "the bowl is there without the badge";
    EXPECT_EQ(alphaAt(badged, gapX, gapX), 0) << "the gap is transparent: erased, not painted";

    // Down and to the left of the centre, away from both hands, which are probed above and to the
    // right of it.
    EXPECT_EQ(alphaAt(badged, 19 - 2.2, 19 + 2.2), 255) << "the clock face";
    // The same pixel as in the line above, (67, 84). As its alpha is 255 there, a red of 0 means
    // black and not clear.
    EXPECT_EQ(qRed(badged.pixel(static_cast<int>(4 * (19 - 2.2)), static_cast<int>(4 * 21.2))), 0)
        << "in the tint (black on light)";
    // At 4 pixels per point, 19 falls on the border between pixels 75 and 76; the extra 0.1
    // settles on 76.
    EXPECT_EQ(alphaAt(badged, 19.1, 19 - 2.6), 0) << "the minute hand is cut out";
    EXPECT_EQ(alphaAt(badged, 19 + 1.8, 19.1), 0) << "the hour hand is cut out";
}

TEST_F(IconViewRenderTest, PaintsAtOneAndTwoPixelsPerPoint) {
    model->update(SleepState::Mode::keepAwakeClosedLid, false, false);
    queue->advance(1);
    const QImage one = render(1);
    const QImage two = render(2);
    EXPECT_EQ(one.size(), QSize(26, 26));
    EXPECT_EQ(one.devicePixelRatio(), 1);
    EXPECT_EQ(two.size(), QSize(52, 52));
    EXPECT_EQ(two.devicePixelRatio(), 2);

    // Adds up partial coverage and divides by the pixels in a square point, giving an area in
    // points that does not depend on the ratio: a full 52 by 52 image gives 2704 / 4 = 676, as
    // does a full 26 by 26 one.
    auto coverage = [](const QImage& image) {
        double sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                sum += qAlpha(image.pixel(x, y)) / 255.0;
            }
        }
        return sum / (image.devicePixelRatio() * image.devicePixelRatio());
    };
    EXPECT_NEAR(coverage(one), coverage(two), coverage(two) * 0.03) << "the same drawing";
    // Two empty pictures would also have equal coverage, so this asks for a real drawing.
    EXPECT_GT(coveredPixels(one), 150);
}

TEST_F(IconViewRenderTest, NothingIsDrawnOutsideTheSymbolsSquare) {
    model->update(SleepState::Mode::keepAwake, false, false);
    queue->advance(0.03);  // the stream enters from above the top-left edge
    const QImage image = render(2);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The 2-point margin is 4 pixels at this ratio, and the 22-point square covers pixels
            // 4 to 47.
            const bool inside = x >= 4 && x < 48 && y >= 4 && y < 48;
            if (!inside) {
                ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
            }
        }
    }
    // The stream does reach the square's top edge.
    int topRow = 0;
    // Row 4 is the first inside the square. Paint there shows that the stream really meets the
    // edge, so the clear margin above is due to clipping and not to a stream that starts lower.
    for (int x = 4; x < 48; ++x) {
        topRow += qAlpha(image.pixel(x, 4)) > 0 ? 1 : 0;
    }
    EXPECT_GT(topRow, 0);
}

TEST_F(IconViewRenderTest, TheFramePainterPaintsOnlyChangedPicturesAndTheSamePixels) {
    // One painter serves all the steps, because the test is about what it keeps from one call to
    // the next.
    linux_backend::DrawListPainter painter;
    model->update(SleepState::Mode::keepAwakeClosedLid, true, true);
    // Frames through the fill, the steam's wait and its rise, twice at some moments, then the
    // same moment at another ratio and in the other appearance.
    struct Step {
        double seconds;
        double ratio;
        bool dark;
        bool paints;
    };
    // A step paints when its time, ratio or appearance differs from the step before; the sixth
    // changes the ratio alone and the seventh the appearance alone. The three exact repeats must
    // not paint, so the count ends at 6.
    const Step steps[] = {{0.0, 2, false, true}, {0.1, 2, false, true},  {0.1, 2, false, false},
                          {0.5, 2, false, true}, {0.5, 2, false, false}, {0.5, 1, false, true},
                          {0.5, 1, true, true},  {1.0, 1, true, true},   {1.0, 1, true, false}};
    std::size_t painted = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.seconds);
        // Dates are reckoned from the fixed start and not from a moving clock, so a repeated step
        // asks for exactly the same moment.
        const auto date = testing::ManualMainQueue::startDate() + platform::Seconds(step.seconds);
        const DrawList list =
            view->render({26, 26}, date,
                         step.dark ? platform::Appearance::dark() : platform::Appearance::light());
        const QImage drawn = painter.paint(list, step.ratio);
        painted += step.paints ? 1 : 0;
        EXPECT_EQ(painter.paintedCount(), painted);
        EXPECT_EQ(drawn.devicePixelRatio(), step.ratio);
        // A reused picture must equal a fresh painting of the same list, so a stale one fails even
        // when the count is right.
        EXPECT_EQ(drawn, paintDrawList(list, step.ratio));
    }
}

TEST(IconOutlineTest, ARimOfTheRadiusGoesRoundTheShapeAndTheShapeKeepsItsColour) {
    QImage square(20, 20, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    // The temporary painter ends with this statement, before the ratio is set, so the square is in
    // raw pixels: columns and rows 7 to 12.
    QPainter(&square).fillRect(QRect(7, 7, 6, 6), Qt::white);
    square.setDevicePixelRatio(2);
    for (const int radius : {1, 2}) {
        const QImage rimmed = withOutline(square, Qt::black, radius);
        EXPECT_EQ(rimmed.size(), square.size());
        EXPECT_EQ(rimmed.devicePixelRatio(), 2);
        EXPECT_EQ(rimmed.pixel(9, 9), qRgb(255, 255, 255)) << "inside";
        EXPECT_EQ(rimmed.pixel(7, 7), qRgb(255, 255, 255)) << "the shape's own edge";
        // The radius counts pixels, not points, even at a ratio of 2: with radius 2 the rim
        // reaches column 5 and column 4 stays clear.
        EXPECT_EQ(rimmed.pixel(7 - radius, 9), qRgb(0, 0, 0)) << "the rim at " << radius;
        EXPECT_EQ(rimmed.pixel(12 + radius, 12), qRgb(0, 0, 0)) << "the rim's corner";
        EXPECT_EQ(qAlpha(rimmed.pixel(7 - radius - 1, 9)), 0) << "beyond the rim";
    }
    // A null image has nothing to outline and must come back null.
    EXPECT_TRUE(withOutline(QImage(), Qt::black, 1).isNull());
}

// The cup as a bar of unknown colour shows it: a light cup with a dark rim, at the 22-pixel
// size hosts ask for, stands out from dark, mid and light bars; without the rim it vanishes on
// the light one.
TEST_F(IconViewRenderTest, AnOutlinedLightCupStandsOutOnDarkAndLightBars) {
    const auto standingOut = [](const QImage& cup, QColor bar) {
        QImage shown(cup.size(), QImage::Format_RGB32);
        shown.fill(bar);
        QImage flat = cup;
        // At its own ratio of 22 / 26 the cup would be drawn enlarged to 26 units; a ratio of 1
        // maps its pixels one to one onto the bar.
        flat.setDevicePixelRatio(1);
        QPainter(&shown).drawImage(0, 0, flat);
        const int barGrey = qGray(bar.rgb());
        int count = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                // A pixel counts when its grey is at least 96 from the bar's. On the light bar,
                // grey 239, black is 239 away and counts, while white is only 16 away and does
                // not.
                count += std::abs(qGray(shown.pixel(x, y)) - barGrey) >= 96 ? 1 : 0;
            }
        }
        return count;
    };
    // Fits the 26-point box into 22 pixels.
    const double ratio = 22.0 / 26;
    for (const auto mode : {SleepState::Mode::off, SleepState::Mode::keepAwake}) {
        model->update(mode, false, false);
        queue->advance(2);
        // The appearance for dark surroundings is what yields the light cup.
        const QImage light = paintDrawList(
            view->render({26, 26}, queue->now(), platform::Appearance::dark()), ratio);
        const QImage rimmed = withOutline(light, Qt::black, 1);
        // A dark bar, waybar's grey behind a transparent tray, Debian's blue tray, a light bar.
        for (const QColor bar : {QColor(0x20, 0x20, 0x20), QColor(69, 69, 69),
                                 QColor(0x29, 0x80, 0xb9), QColor(0xef, 0xef, 0xef)}) {
            EXPECT_GE(standingOut(rimmed, bar), 40) << bar.name().toStdString();
        }
        // The same cup without its rim has to fail on the light bar, which shows that the rim
        // makes the difference there.
        EXPECT_LT(standingOut(light, QColor(0xef, 0xef, 0xef)), 10) << "the fault without a rim";
    }
}

}  // namespace
}  // namespace wakecup
