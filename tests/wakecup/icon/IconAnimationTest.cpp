// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>
#include <variant>
#include <vector>

#include "support/ManualMainQueue.h"
#include "wakecup/icon/Animation.h"
#include "wakecup/icon/StatusIconView.h"

namespace wakecup {
namespace {

using Mode = SleepState::Mode;
using platform::Date;
using platform::Seconds;

// Tests the icon's animation at three levels: timing curves as plain functions, AnimatedValue as
// one number over time, and StatusIconView following a StatusIconModel. Nothing here waits: a
// value is asked for at a given date, and the model takes the date of an update from a manual
// queue, so a test advances the queue before a later update. Asking for a date does not move that
// clock. The constants are durations in seconds: kFill is about 0.467, kSteam 0.2 and kTint about
// 0.107.
constexpr double kFill = 0.7 / 1.5;
constexpr double kSteam = 0.3 / 1.5;
constexpr double kTint = 0.16 / 1.5;
// Dates are seconds since 1970 in a double: about 0.2 µs apart at the test's start date.
constexpr double kEpsilon = 1e-6;

// Counted from the date the manual queue starts at, so at(0) is the queue's time before any
// advance.
Date at(double seconds) {
    return testing::ManualMainQueue::startDate() + Seconds(seconds);
}

// --- Timing curves --------------------------------------------------------------------------

// A point of the cubic Bézier through (0,0), (p1), (p2), (1,1) at parameter s, one coordinate.
double bezier(double s, double p1, double p2) {
    const double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

TEST(TimingCurveTest, StandardCurvesPassThroughTheirBezierPoints) {
    struct Case {
        const char* name;
        TimingCurve curve;
        double x1, y1, x2, y2;
    };
    const Case cases[] = {
        {"ease-out", TimingCurve::easeOut(), 0, 0, 0.58, 1},
        {"ease-in-out", TimingCurve::easeInOut(), 0.42, 0, 0.58, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (double s = 0.05; s < 1; s += 0.05) {
            // The x of a point is the elapsed share and the y is the progress; the curve gets x
            // without being told s. For ease-out at s = 0.5, x is 0.2175 + 0.125 = 0.3425 and y is
            // 0.375 + 0.125 = 0.5, so the curve at 0.3425 must give 0.5.
            EXPECT_NEAR(c.curve(bezier(s, c.x1, c.x2)), bezier(s, c.y1, c.y2), 1e-6) << s;
        }
        EXPECT_EQ(c.curve(0), 0);
        EXPECT_EQ(c.curve(1), 1);
        EXPECT_EQ(c.curve(-3), 0);
        EXPECT_EQ(c.curve(7), 1);
    }
    EXPECT_NEAR(TimingCurve::easeOut()(0.5), 0.6846, 1e-3) << "ahead of linear";
    EXPECT_NEAR(TimingCurve::easeInOut()(0.5), 0.5, 1e-9) << "symmetric";
    EXPECT_EQ(TimingCurve::linear()(0.3), 0.3);
}

// --- One animated value ---------------------------------------------------------------------

TEST(AnimatedValueTest, StartsAfterItsDelayAndArrivesAfterItsDuration) {
    AnimatedValue steam(0);
    // Waits until 0.6 and then runs for 0.2 s, so it is done at 0.8.
    steam.animate(1, at(0), Animation::easeOut(kSteam).delayed(0.6));
    EXPECT_EQ(steam.value(at(0.3)), 0);
    EXPECT_EQ(steam.value(at(0.6)), 0);
    EXPECT_GT(steam.value(at(0.61)), 0);
    EXPECT_LT(steam.value(at(0.79)), 1);
    EXPECT_EQ(steam.value(at(0.6 + kSteam + kEpsilon)), 1);
    // Waiting has to count, or a host that stops drawing at rest would miss the start.
    EXPECT_TRUE(steam.isAnimating(at(0.1))) << "still waiting to start";
    EXPECT_TRUE(steam.isAnimating(at(0.7)));
    EXPECT_FALSE(steam.isAnimating(at(0.8 + kEpsilon)));
}

TEST(AnimatedValueTest, ARetargetContinuesFromTheValueOnScreen) {
    AnimatedValue fill(0);
    fill.animate(1, at(0), Animation::linear(kFill));
    const double midway = fill.value(at(0.2));
    EXPECT_NEAR(midway, 0.2 / kFill, kEpsilon);

    fill.animate(0, at(0.2), Animation::linear(kFill));
    EXPECT_NEAR(fill.value(at(0.2)), midway, 1e-12) << "no jump";
    // The way back takes the full duration although the distance is shorter: from about 0.43 at
    // 0.2 s, half of that is left 0.233 s later.
    EXPECT_NEAR(fill.value(at(0.2 + kFill / 2)), midway / 2, kEpsilon);
    EXPECT_EQ(fill.value(at(0.2 + kFill + kEpsilon)), 0);
    EXPECT_EQ(fill.target(), 0);
}

TEST(AnimatedValueTest, TheRunningMotionGoesOnDuringANewAnimationsDelay) {
    AnimatedValue steam(1);
    steam.animate(0, at(0), Animation::easeOut(kSteam));  // sinks
    // Read before the rise is queued, for a date after that call, so the comparison shows that
    // queueing leaves the sinking alone.
    const double sinking = steam.value(at(0.15));
    // The sinking is over at 0.2 and the rise begins at 0.1 + 0.3, so the value rests at 0 in
    // between.
    steam.animate(1, at(0.1), Animation::easeOut(kSteam).delayed(0.3));  // rises at 0.4

    EXPECT_EQ(steam.value(at(0.15)), sinking) << "the sinking is not interrupted";
    EXPECT_EQ(steam.value(at(0.3)), 0);
    EXPECT_EQ(steam.value(at(0.4 - kEpsilon)), 0);
    EXPECT_NEAR(steam.value(at(0.4 + kSteam / 2)), TimingCurve::easeOut()(0.5), kEpsilon);
    EXPECT_EQ(steam.value(at(0.4 + kSteam + kEpsilon)), 1);

    // A quick change back cancels the waiting rise: it never shows.
    steam.animate(0, at(0.35), Animation::easeOut(kSteam));
    // A rise still waiting would be halfway through at this date.
    EXPECT_EQ(steam.value(at(0.5)), 0);
    EXPECT_FALSE(steam.isAnimating(at(0.36)));
}

TEST(AnimatedValueTest, SettingTheSameTargetOrJumpingStartsNothing) {
    AnimatedValue value(1);
    value.animate(1, at(0), Animation::linear(1));
    EXPECT_FALSE(value.isAnimating(at(0)));
    // A duration of zero has arrived on its own start date.
    value.animate(0, at(0), Animation::linear(0));
    EXPECT_EQ(value.value(at(0)), 0);
    EXPECT_FALSE(value.isAnimating(at(0)));
    value.animate(1, at(1), Animation::linear(1));
    // Drops the running motion, which would otherwise stand at 0.5 at the date asked for.
    value.set(0.25);
    EXPECT_EQ(value.value(at(1.5)), 0.25);
    EXPECT_FALSE(value.isAnimating(at(1.5)));
}

// --- The view on a virtual clock ------------------------------------------------------------

class StatusIconViewTest : public ::testing::Test {
  protected:
    Date now() const { return queue->now(); }
    CoffeeCupSymbol symbolAt(double seconds) {
        return view->symbol(at(seconds), platform::Appearance::light());
    }

    // The order matters: members are initialised from top to bottom, and the clock, model and view
    // each use what is above them. Model and view share the clock, so the dates of updates and
    // frames can be compared.
    std::shared_ptr<testing::ManualMainQueue> queue = std::make_shared<testing::ManualMainQueue>();
    std::function<Date()> clock = [queue = queue] { return queue->now(); };
    std::shared_ptr<StatusIconModel> model = std::make_shared<StatusIconModel>(clock);
    std::shared_ptr<StatusIconView> view = std::make_shared<StatusIconView>(model, clock);
};

TEST_F(StatusIconViewTest, SwitchingOnFillsAtOnceAndRaisesTheSteamAfterTheFill) {
    model->update(Mode::keepAwakeClosedLid, false, false);  // at 0

    EXPECT_TRUE(symbolAt(0).showsPour) << "the stream shows at once";
    EXPECT_EQ(symbolAt(0).pourTilt, -10.1015);
    EXPECT_NEAR(symbolAt(0.1).fill, 0.1 / kFill, kEpsilon) << "linear from the start";
    EXPECT_EQ(symbolAt(kFill + kEpsilon).fill, 1);

    // The fill is done at about 0.467, so the cup stands full for a moment before the steam
    // starts.
    EXPECT_EQ(symbolAt(0.59).steam, 0);
    EXPECT_EQ(symbolAt(0.6 - kEpsilon).steam, 0);
    EXPECT_GT(symbolAt(0.62).steam, 0) << "moving from 0.6 s";
    EXPECT_LT(symbolAt(0.79).steam, 1);
    EXPECT_EQ(symbolAt(0.8 + kEpsilon).steam, 1) << "arrived at 0.8 s";

    // The fill is at rest here; the steam alone keeps the view animating.
    EXPECT_TRUE(view->isAnimating(at(0.7)));
    EXPECT_FALSE(view->isAnimating(at(0.8 + kEpsilon)));
}

TEST_F(StatusIconViewTest, SwitchingOffMidwayTurnsBackFromTheCupOnScreen) {
    model->update(Mode::keepAwake, false, false);
    queue->advance(0.2);
    const double shown = symbolAt(0.2).fill;
    model->update(Mode::off, false, false);

    EXPECT_FALSE(symbolAt(0.2).showsPour) << "the stream vanishes at once";
    EXPECT_NEAR(symbolAt(0.2).fill, shown, kEpsilon);
    // About 0.43 was shown; 0.1 s into the way back 0.43 × (1 - 0.214), or about 0.34, is left.
    EXPECT_NEAR(symbolAt(0.3).fill, shown * (1 - 0.1 / kFill), kEpsilon);
    EXPECT_EQ(symbolAt(0.2 + kFill + kEpsilon).fill, 0);
}

TEST_F(StatusIconViewTest, UpdatesBetweenFramesKeepTheirOwnDates) {
    model->update(Mode::keepAwake, false, false);
    queue->advance(0.2);
    // The view has to date each change when it happens. If it took both up at the next frame, the
    // fill would start back from 0 instead of 0.43.
    model->update(Mode::off, false, false);  // no frame was drawn in between

    const double shown = 0.2 / kFill;
    EXPECT_NEAR(symbolAt(0.2).fill, shown, kEpsilon);
    EXPECT_NEAR(symbolAt(0.3).fill, shown * (1 - 0.1 / kFill), kEpsilon);
}

TEST_F(StatusIconViewTest, ColourAndBadgeEaseInOut) {
    model->update(Mode::keepAwakeClosedLid, false, false);
    // Past the 0.8 s of the first change, so the tint and the badge move alone. The second
    // argument of update() turns on the hot tint, the third the badge.
    queue->advance(2);
    model->update(Mode::keepAwakeClosedLid, true, true);  // at 2

    const platform::Appearance light = platform::Appearance::light();
    EXPECT_EQ(view->symbol(at(2), light).tint, light.primary);
    const platform::Color half = view->symbol(at(2 + kTint / 2), light).tint;
    // Ease-in-out is at one half at half its time, so red is midway between 0 and 0.761, about
    // 0.38.
    EXPECT_NEAR(half.red, (0 + 0.761) / 2, kEpsilon);
    EXPECT_NEAR(half.blue, (0 + 0.047) / 2, kEpsilon);
    EXPECT_EQ(view->symbol(at(2 + kTint + kEpsilon), light).tint, StatusIconView::kLightHotTint);
    EXPECT_EQ(view->symbol(at(3), platform::Appearance::dark()).tint,
              platform::Appearance::dark().systemOrange)
        << "the hot colour follows the appearance";

    EXPECT_EQ(view->badgeOpacity(at(2)), 0);
    EXPECT_NEAR(view->badgeOpacity(at(2 + kTint / 2)), 0.5, kEpsilon);
    EXPECT_EQ(view->badgeOpacity(at(2 + kTint + kEpsilon)), 1);
}

TEST_F(StatusIconViewTest, TintFollowsAppearanceAndLidState) {
    const auto light = platform::Appearance::light();
    const auto dark = platform::Appearance::dark();
    EXPECT_EQ(StatusIconView::tint(false, light), light.primary);
    EXPECT_EQ(StatusIconView::tint(false, dark), dark.primary);
    EXPECT_EQ(StatusIconView::tint(true, light), (platform::Color{0.761, 0.255, 0.047, 1}));
    EXPECT_EQ(StatusIconView::tint(true, dark), dark.systemOrange);
}

TEST_F(StatusIconViewTest, IdenticalUpdatesAnimateNothing) {
    model->update(Mode::keepAwake, false, false);
    queue->advance(5);
    EXPECT_FALSE(view->isAnimating(now()));
    model->update(Mode::keepAwake, false, false);
    EXPECT_FALSE(view->isAnimating(now()));
    EXPECT_EQ(symbolAt(5).fill, 1);
}

TEST_F(StatusIconViewTest, AViewOnAChangedModelStartsAtRest) {
    model->update(Mode::keepAwakeClosedLid, true, true);
    queue->advance(0.1);
    // The change is 0.1 s old, so the first view is still moving; a new one takes over the final
    // values.
    StatusIconView late(model, clock);
    EXPECT_FALSE(late.isAnimating(now()));
    const CoffeeCupSymbol symbol = late.symbol(now(), platform::Appearance::light());
    EXPECT_EQ(symbol.fill, 1);
    EXPECT_EQ(symbol.steam, 1);
    EXPECT_EQ(late.badgeOpacity(now()), 1);
}

TEST_F(StatusIconViewTest, TellsItsHostOfChangesUntilItIsGone) {
    int changes = 0;
    view->setContentChangedHandler([&] { ++changes; });
    model->update(Mode::keepAwake, false, false);
    // One update may notify more than once, so the exact count is left open.
    EXPECT_GT(changes, 0);

    view->setContentChangedHandler(nullptr);
    view.reset();
    model->update(Mode::off, false, false);  // must not reach the gone view
    EXPECT_EQ(model->fillProgress(), 0);
}

// The draw list: the badge erases inside the icon's own group; the clock is drawn over it.
TEST_F(StatusIconViewTest, TheBadgeErasesInsideTheIconsGroup) {
    model->update(Mode::keepAwake, false, true);
    queue->advance(1);
    const platform::DrawList list = view->render({26, 26}, now(), platform::Appearance::dark());
    EXPECT_EQ(list.size.width, 26);

    int depth = 0;
    // Stays -1 if no such fill is drawn, so the checks at the end also prove that both were there.
    int eraseDepth = -1;
    int clockDepth = -1;
    std::vector<platform::Rect> clips;
    for (const auto& command : list.commands) {
        // Tracks how deep the layers nest; a fill is then sorted by blend mode and depth into
        // erasing, clock or icon part.
        if (const auto* begin = std::get_if<platform::BeginLayer>(&command)) {
            ++depth;
            if (begin->clip) {
                clips.push_back(*begin->clip);
            }
        } else if (std::holds_alternative<platform::EndLayer>(command)) {
            --depth;
        } else {
            const auto& fill = std::get<platform::FillPath>(command);
            if (fill.blend == platform::BlendMode::destinationOut) {
                eraseDepth = depth;
                const auto bounds = fill.path.controlPointBounds();
                // The inset of 2 plus 17 in the symbol's own square puts the centre at 19; 12
                // wide, the hole reaches from 13 to 25, past the clip's edge at 24.
                EXPECT_NEAR(bounds.midX(), 2 + 17, 1e-9);
                EXPECT_NEAR(bounds.midY(), 2 + 17, 1e-9);
                EXPECT_NEAR(bounds.width, 12, 1e-9);
            } else if (depth == 0) {
                clockDepth = depth;
                EXPECT_EQ(fill.color, platform::Appearance::dark().primary);
                EXPECT_EQ(fill.path.subpathCount(), 2u) << "face and hands";
            } else {
                EXPECT_EQ(fill.rule, platform::FillRule::nonZero);
                EXPECT_TRUE(fill.antialiased);
                EXPECT_EQ(fill.color, platform::Appearance::dark().primary)
                    << "every part in the one tint";
            }
        }
    }
    EXPECT_EQ(depth, 0) << "layers balance";
    EXPECT_EQ(eraseDepth, 1) << "erases within the group, not the host's background";
    EXPECT_EQ(clockDepth, 0) << "the clock is drawn over the group";
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0], (platform::Rect{2, 2, 22, 22})) << "the symbol is cut to its square";
}

}  // namespace
}  // namespace wakecup
