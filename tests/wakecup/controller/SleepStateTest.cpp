#include <gtest/gtest.h>

#include "wakecup/SleepState.h"

namespace wakecup {
namespace {

using Mode = SleepState::Mode;

struct NextModeCase {
    Mode mode;
    bool keepAwakeAvailable;
    bool closedLidAvailable;
    Mode expected;
};

TEST(SleepStateTest, NextModeFollowsTheCycleSkippingUnavailableModes) {
    const NextModeCase cases[] = {
        {Mode::off, true, true, Mode::keepAwake},
        {Mode::off, true, false, Mode::keepAwake},
        {Mode::off, false, true, Mode::keepAwakeClosedLid},
        {Mode::off, false, false, Mode::off},
        {Mode::keepAwake, true, true, Mode::keepAwakeClosedLid},
        {Mode::keepAwake, false, true, Mode::keepAwakeClosedLid},
        {Mode::keepAwake, true, false, Mode::off},
        {Mode::keepAwake, false, false, Mode::off},
        {Mode::keepAwakeClosedLid, true, true, Mode::off},
        {Mode::keepAwakeClosedLid, false, false, Mode::off},
    };
    for (const auto& c : cases) {
        SleepState state;
        state.mode = c.mode;
        state.keepAwakeAvailable = c.keepAwakeAvailable;
        state.keepAwakeClosedLidAvailable = c.closedLidAvailable;
        EXPECT_EQ(state.nextMode(), c.expected)
            << "mode " << SleepState::rawValue(c.mode) << " available " << c.keepAwakeAvailable
            << "/" << c.closedLidAvailable;
    }
}

TEST(SleepStateTest, RawValuesNameExactlyTheThreeModes) {
    EXPECT_EQ(SleepState::modeFromRawValue(0), Mode::off);
    EXPECT_EQ(SleepState::modeFromRawValue(1), Mode::keepAwake);
    EXPECT_EQ(SleepState::modeFromRawValue(2), Mode::keepAwakeClosedLid);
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
    state.lidSleepEnabled = true;
    state.mode = Mode::keepAwake;
    EXPECT_FALSE(state.lidSleepActive());

    state.thermalShutdown();
    EXPECT_EQ(state.mode, Mode::off);
    EXPECT_TRUE(state.lidSleepInstalled);  // nothing but the mode changes
    EXPECT_TRUE(state.lidSleepEnabled);
}

}  // namespace
}  // namespace wakecup
