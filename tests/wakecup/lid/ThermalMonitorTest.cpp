// SPDX-License-Identifier: MIT
#include "wakecup/lid/ThermalMonitor.h"

#include <gtest/gtest.h>

#include "support/FakeThermalState.h"
#include "support/ManualMainQueue.h"

namespace wakecup::testing {
namespace {

using platform::ThermalState;

// Connects a monitor to a settable state, a real notification center and a queue that runs only
// when told to, so each test decides when a posted change is delivered.
class ThermalMonitorTest : public ::testing::Test {
  protected:
    ThermalMonitorTest() {
        monitor_.setOnOverheat([this] { ++overheats_; });
    }
    // The post passes only the notification's name, so the new state has to be in the source
    // beforehand.
    void postChange(ThermalState state) {
        source_->state = state;
        center_->post(platform::notification::thermalStateDidChange);
    }

    std::shared_ptr<FakeThermalState> source_ = std::make_shared<FakeThermalState>();
    std::shared_ptr<platform::NotificationCenter> center_ =
        std::make_shared<platform::NotificationCenter>();
    std::shared_ptr<ManualMainQueue> mainQueue_ = std::make_shared<ManualMainQueue>();
    // Declared after the three objects it is built from, since members are initialized in order of
    // declaration.
    ThermalMonitor monitor_{source_, center_, mainQueue_};
    // Counts handler calls. It is set to zero before the constructor body installs the handler.
    int overheats_ = 0;
};

struct StateCase {
    ThermalState state;
    bool overheating;
};

class ThermalStateTableTest : public ThermalMonitorTest,
                              public ::testing::WithParamInterface<StateCase> {};

// The queue is never run here, so a report counted after start() must have been made directly
// within that call.
TEST_P(ThermalStateTableTest, SeriousAndCriticalOverheatAndAreReportedBeforeStartReturns) {
    source_->state = GetParam().state;
    EXPECT_EQ(monitor_.isOverheating(), GetParam().overheating);
    // One question costs exactly one reading of the source.
    EXPECT_EQ(source_->reads, 1);
    monitor_.start();
    EXPECT_EQ(overheats_, GetParam().overheating ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(States, ThermalStateTableTest,
                         ::testing::Values(StateCase{ThermalState::nominal, false},
                                           StateCase{ThermalState::fair, false},
                                           StateCase{ThermalState::serious, true},
                                           StateCase{ThermalState::critical, true}));

// Changes are neither merged nor compared with the previous state. Start gives 1, a repeated
// critical gives 2, two changes posted before one run of the queue give 4, and fair adds nothing.
TEST_F(ThermalMonitorTest, EveryChangeThatFindsItHotReportsAgainOnTheMainQueue) {
    source_->state = ThermalState::critical;
    monitor_.start();
    ASSERT_EQ(overheats_, 1);

    postChange(ThermalState::critical);
    EXPECT_EQ(overheats_, 1) << "carried to the main queue first";
    mainQueue_->runPending();
    EXPECT_EQ(overheats_, 2);
    postChange(ThermalState::critical);
    postChange(ThermalState::serious);
    mainQueue_->runPending();
    EXPECT_EQ(overheats_, 4);
    postChange(ThermalState::fair);
    mainQueue_->runPending();
    EXPECT_EQ(overheats_, 4);
}

// Covers two moments: a change queued before stop() but delivered after it, and a change posted
// when the observer is already gone. Removing the observer alone would not silence the first.
TEST_F(ThermalMonitorTest, NothingIsReportedAfterStopEvenForAChangeAlreadyOnItsWay) {
    monitor_.start();
    postChange(ThermalState::serious);
    monitor_.stop();
    mainQueue_->runPending();
    postChange(ThermalState::critical);
    mainQueue_->runPending();
    EXPECT_EQ(overheats_, 0);
    EXPECT_EQ(center_->observerCount(platform::notification::thermalStateDidChange), 0u);
}

// Exactly one report also shows that the first start left no second observer behind.
TEST_F(ThermalMonitorTest, StopThenStartObservesAgain) {
    monitor_.start();
    monitor_.stop();
    monitor_.start();
    postChange(ThermalState::serious);
    mainQueue_->runPending();
    EXPECT_EQ(overheats_, 1);
}

// The change still passes through the queue as one piece of work, so the missing handler is
// noticed only when there is something to report.
TEST_F(ThermalMonitorTest, WithoutAHandlerEvaluationsDoNothing) {
    monitor_.setOnOverheat(nullptr);
    source_->state = ThermalState::critical;
    monitor_.start();
    postChange(ThermalState::critical);
    EXPECT_EQ(mainQueue_->runPending(), 1);
    EXPECT_EQ(overheats_, 0);
}

// Watching needs both conditions, started and wanted. It is wanted from the beginning, since
// start() alone turns it on, and asking for it after stop() does not start it.
TEST_F(ThermalMonitorTest, TheSourceWatchesOnlyWhileStartedAndWanted) {
    EXPECT_FALSE(source_->watching);
    monitor_.start();
    EXPECT_TRUE(source_->watching);
    monitor_.setWatching(false);
    EXPECT_FALSE(source_->watching);
    monitor_.setWatching(true);
    EXPECT_TRUE(source_->watching);
    monitor_.stop();
    EXPECT_FALSE(source_->watching);
    monitor_.setWatching(true);
    EXPECT_FALSE(source_->watching) << "stopped";
}

}  // namespace
}  // namespace wakecup::testing
