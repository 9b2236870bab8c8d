// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "wakecup/SleepState.h"

namespace wakecup {
namespace {

using Mode = SleepState::Mode;

// Checks the mode rules of SleepState as a plain value: the tests set its fields directly and then
// ask it, with no controller or platform involved. The cycle runs off, keepAwake,
// keepAwakeClosedLid and back to off, and a mode whose flag is false is passed over. Each row
// gives the current mode, both flags and the mode one step later.
struct NextModeCase {
    Mode mode;
    bool keepAwake;  // available
    bool closedLid;  // available
    Mode next;
};

TEST(SleepStateTest, NextModeFollowsTheCycleSkippingUnavailableModes) {
    // Off has no flag, so there is somewhere to go from each start: with both flags false all
    // three modes lead to off. The flag of the current mode does not matter, as keepAwake with its
    // flag false still moves on to keepAwakeClosedLid.
    const NextModeCase cases[] = {
        {.mode = Mode::off, .keepAwake = true, .closedLid = true, .next = Mode::keepAwake},
        {.mode = Mode::off, .keepAwake = true, .closedLid = false, .next = Mode::keepAwake},
        {.mode = Mode::off,
         .keepAwake = false,
         .closedLid = true,
         .next = Mode::keepAwakeClosedLid},
        {.mode = Mode::off, .keepAwake = false, .closedLid = false, .next = Mode::off},
        {.mode = Mode::keepAwake,
         .keepAwake = true,
         .closedLid = true,
         .next = Mode::keepAwakeClosedLid},
        {.mode = Mode::keepAwake,
         .keepAwake = false,
         .closedLid = true,
         .next = Mode::keepAwakeClosedLid},
        {.mode = Mode::keepAwake, .keepAwake = true, .closedLid = false, .next = Mode::off},
        {.mode = Mode::keepAwake, .keepAwake = false, .closedLid = false, .next = Mode::off},
        {.mode = Mode::keepAwakeClosedLid, .keepAwake = true, .closedLid = true, .next = Mode::off},
        {.mode = Mode::keepAwakeClosedLid,
         .keepAwake = false,
         .closedLid = false,
         .next = Mode::off},
    };
    for (const auto& c : cases) {
        SleepState state;
        state.mode = c.mode;
        state.keepAwakeAvailable = c.keepAwake;
        state.keepAwakeClosedLidAvailable = c.closedLid;
        EXPECT_EQ(state.nextMode(), c.next) << "mode " << SleepState::rawValue(c.mode)
                                            << " available " << c.keepAwake << "/" << c.closedLid;
    }
}

TEST(SleepStateTest, RawValuesNameExactlyTheThreeModes) {
    EXPECT_EQ(SleepState::modeFromRawValue(0), Mode::off);
    EXPECT_EQ(SleepState::modeFromRawValue(1), Mode::keepAwake);
    EXPECT_EQ(SleepState::modeFromRawValue(2), Mode::keepAwakeClosedLid);
    // Values just outside 0 to 2 give no mode; they are not clamped to the nearest one.
    EXPECT_EQ(SleepState::modeFromRawValue(3), std::nullopt);
    EXPECT_EQ(SleepState::modeFromRawValue(-1), std::nullopt);
}

TEST(SleepStateTest, LidSleepIsActiveOnlyInClosedLidModeWithRuleAndPrevention) {
    SleepState state;
    state.mode = Mode::keepAwakeClosedLid;
    state.lidSleepInstalled = true;
    state.lidSleepEnabled = true;
    EXPECT_TRUE(state.lidSleepActive());
    state.lidSleepEnabled = false;
    EXPECT_FALSE(state.lidSleepActive());
    // Set back first, so that the mode alone explains the next false.
    state.lidSleepEnabled = true;
    state.mode = Mode::keepAwake;
    EXPECT_FALSE(state.lidSleepActive());

    // Both flags are true here, so a full reset of the state would show.
    state.thermalShutdown();
    EXPECT_EQ(state.mode, Mode::off);
    EXPECT_TRUE(state.lidSleepInstalled);  // nothing but the mode changes
    EXPECT_TRUE(state.lidSleepEnabled);
}

}  // namespace
}  // namespace wakecup
