// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/ManualMainQueue.h"
#include "wakecup/icon/StatusIconModel.h"

namespace wakecup {
namespace {

using Mode = SleepState::Mode;
using Property = StatusIconModel::Property;

// Drives the status icon's model through changes of mode and checks the values it settles on, the
// timing of the steam, the tilt of the pour and what its observers hear. The model reads the time
// from a function, here backed by a manual queue, so a test decides with advance() how long ago
// the last change was. That interval matters when steam is switched on, because the steam waits
// for whatever is left of the filling. Tests that need a clean history build their own model on
// the same clock instead of using the shared one.
class StatusIconModelTest : public ::testing::Test {
  protected:
    std::shared_ptr<testing::ManualMainQueue> queue = std::make_shared<testing::ManualMainQueue>();
    // The clock keeps its own shared pointer to the queue. The queue member must stay declared
    // before the model, because members are initialised in that order and the lambda copies the
    // pointer.
    StatusIconModel model{[queue = queue] { return queue->now(); }};
};

TEST_F(StatusIconModelTest, StartsEmptyAndUpright) {
    EXPECT_EQ(model.fillProgress(), 0);
    EXPECT_EQ(model.steamProgress(), 0);
    EXPECT_FALSE(model.showsPour());
    EXPECT_FALSE(model.isLidSleepActive());
    EXPECT_FALSE(model.showsTimer());
    EXPECT_EQ(model.pourTilt(), -10.1015);
    EXPECT_EQ(model.steamDelay(), 0);
}

TEST_F(StatusIconModelTest, RestingValuesFollowTheMode) {
    struct Case {
        Mode mode;
        bool lid;
        bool timer;
        double fill;
        double steam;
        bool pour;
        bool showsTimer;
    };
    // The rows run in order on one model, so each starts from the state the previous one left. The
    // lid flag is passed on as given, while steam depends on the mode and the timer shows only if
    // the mode isn't off.
    const Case cases[] = {
        {Mode::keepAwake, false, false, 1, 0, true, false},
        {Mode::keepAwake, false, true, 1, 0, true, true},
        {Mode::keepAwakeClosedLid, true, true, 1, 1, true, true},
        {Mode::keepAwakeClosedLid, false, false, 1, 1, true, false},
        {Mode::off, false, true, 0, 0, false, false},  // a timer never shows while off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        model.update(c.mode, c.lid, c.timer);
        EXPECT_EQ(model.fillProgress(), c.fill);
        EXPECT_EQ(model.steamProgress(), c.steam);
        EXPECT_EQ(model.showsPour(), c.pour);
        EXPECT_EQ(model.isLidSleepActive(), c.lid);
        EXPECT_EQ(model.showsTimer(), c.showsTimer);
        // Lets five seconds pass so that the next row starts from a settled icon.
        queue->advance(5);
    }
}

TEST_F(StatusIconModelTest, OffOnAFreshModelChangesNeitherFillNorStream) {
    model.update(Mode::off, false, false);
    EXPECT_EQ(model.fillProgress(), 0);
    EXPECT_FALSE(model.showsPour());
    EXPECT_EQ(model.pourTilt(), -10.1015);
}

TEST_F(StatusIconModelTest, SteamWaitsForTheFillToEnd) {
    struct Case {
        const char* name;
        Mode first;         // settled long before
        double after;       // seconds after switching to keepAwake
        double steamDelay;  // when switching to keepAwakeClosedLid
    };
    // Filling takes 0.7 / 1.5 s and the steam follows 0.2 / 1.5 s later, 0.6 s in all. With 0.2 s
    // of the filling already gone, 0.4 s remain. After 2 s the cup has long been full and nothing
    // is left to wait for. The -1 in the first row is never read.
    const Case cases[] = {
        {"straight from off", Mode::off, -1, 0.7 / 1.5 + 0.2 / 1.5},
        {"0.2 s after switching on", Mode::keepAwake, 0.2, 0.7 / 1.5 - 0.2 + 0.2 / 1.5},
        {"long after switching on", Mode::keepAwake, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusIconModel fresh([queue = queue] { return queue->now(); });
        // A fresh model is already off, so that case needs no update before the switch.
        if (c.first == Mode::keepAwake) {
            fresh.update(Mode::keepAwake, false, false);
            queue->advance(c.after);
        }
        fresh.update(Mode::keepAwakeClosedLid, false, false);
        EXPECT_NEAR(fresh.steamDelay(), c.steamDelay, 1e-6);  // dates round to ~0.2 µs
        EXPECT_EQ(fresh.steamProgress(), 1);
        EXPECT_FALSE(fresh.isLidSleepActive()) << "the colour follows the argument, not the mode";
    }
    EXPECT_NEAR(0.7 / 1.5 + 0.2 / 1.5, 0.6, 1e-12);
}

TEST_F(StatusIconModelTest, EmptyingASteamingCupTipsItFurther) {
    struct Case {
        Mode from;
        double pourTilt;
    };
    // The steeper -45 applies only when the cup was steaming, and that follows from the mode, as
    // the lid flag is false in both cases.
    for (const Case c : {Case{Mode::keepAwakeClosedLid, -45}, Case{Mode::keepAwake, -10.1015}}) {
        SCOPED_TRACE(static_cast<int>(c.from));
        StatusIconModel fresh([queue = queue] { return queue->now(); });
        fresh.update(c.from, false, false);
        queue->advance(3);
        fresh.update(Mode::off, false, false);
        EXPECT_EQ(fresh.pourTilt(), c.pourTilt);
        EXPECT_EQ(fresh.steamDelay(), 0) << "steam always sinks at once";
        EXPECT_FALSE(fresh.showsPour());
        EXPECT_EQ(fresh.steamProgress(), 0);

        // Filling again pours at the ordinary angle.
        fresh.update(Mode::keepAwake, false, false);
        EXPECT_EQ(fresh.pourTilt(), -10.1015);
    }
}

TEST_F(StatusIconModelTest, ObserversHearOfEveryAssignmentBeforeItHappens) {
    std::vector<Property> heard;
    std::vector<double> fillWhenTold;
    // The observer reads the model during the call, so it sees the value that is about to be
    // replaced. It also captures local vectors by reference, so the model mustn't be updated once
    // they are gone.
    model.addObserver([&](Property property) {
        heard.push_back(property);
        if (property == Property::fillProgress) {
            fillWhenTold.push_back(model.fillProgress());
        }
    });

    model.update(Mode::keepAwakeClosedLid, true, true);
    // The order is part of the expectation: stream, fill and steam come before the lid and timer
    // flags.
    EXPECT_EQ(heard, (std::vector<Property>{Property::showsPour, Property::fillProgress,
                                            Property::steamProgress, Property::isLidSleepActive,
                                            Property::showsTimer}));
    EXPECT_EQ(fillWhenTold, (std::vector<double>{0})) << "told before the new value is set";

    // The same update again: nothing changes, yet both unconditional assignments are told.
    heard.clear();
    model.update(Mode::keepAwakeClosedLid, true, true);
    EXPECT_EQ(heard, (std::vector<Property>{Property::isLidSleepActive, Property::showsTimer}));
    EXPECT_EQ(model.fillProgress(), 1);
    EXPECT_EQ(model.steamProgress(), 1);
    EXPECT_TRUE(model.isLidSleepActive());
    EXPECT_TRUE(model.showsTimer());
}

// Switching an off model to off tells each observer twice, once for the lid flag and once for the
// timer. The removed observer therefore stops at 2, while the other reaches 4 after the second
// update, which also shows that removal affects only the token's owner.
TEST_F(StatusIconModelTest, ARemovedObserverHearsNothingMore) {
    int first = 0;
    int second = 0;
    const auto token = model.addObserver([&](Property) { ++first; });
    model.addObserver([&](Property) { ++second; });
    model.update(Mode::off, false, false);
    model.removeObserver(token);
    model.update(Mode::off, false, false);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 4);
}

}  // namespace
}  // namespace wakecup
