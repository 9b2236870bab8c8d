// SPDX-License-Identifier: MIT
#include "wakecup/lid/ClamshellMonitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/FakeLidSensor.h"

namespace wakecup::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fixture with a handler already installed that records each report in order. The sensor has to be
// declared before the monitor, since members are initialised in that order and the monitor is
// built from it.
class ClamshellMonitorTest : public ::testing::Test {
  protected:
    ClamshellMonitorTest() {
        monitor_->setOnLidStateChange([this](bool closed) { reports_.push_back(closed); });
    }

    std::shared_ptr<FakeLidSensor> sensor_ = std::make_shared<FakeLidSensor>();
    std::unique_ptr<ClamshellMonitor> monitor_ = std::make_unique<ClamshellMonitor>(sensor_);
    std::vector<bool> reports_;
};

TEST_F(ClamshellMonitorTest, StartWatchesTheLidWithoutReporting) {
    // The lid is closed before the start, so a monitor that reported its initial state would be
    // caught here.
    sensor_->setClosed(true);
    monitor_->start();
    EXPECT_EQ(sensor_->liveSubscriptions(), 1u);
    EXPECT_TRUE(monitor_->isStarted());
    EXPECT_THAT(reports_, IsEmpty());
    EXPECT_TRUE(monitor_->isLidClosed());
}

TEST_F(ClamshellMonitorTest, ReportsEachChangeOnceWithTheStateReadWhenTold) {
    monitor_->start();
    sensor_->notify();  // same state as at start
    EXPECT_THAT(reports_, IsEmpty());
    sensor_->setClosed(true);
    // The notification carries no state, so the monitor reads the lid itself and compares it with
    // the last state it knew. Three notifications for one closing therefore give one report.
    sensor_->notify();
    sensor_->notify();
    sensor_->notify();
    EXPECT_THAT(reports_, ElementsAre(true));
    sensor_->setClosed(false);
    sensor_->notify();
    EXPECT_THAT(reports_, ElementsAre(true, false));
}

TEST_F(ClamshellMonitorTest, StopEndsTheWatchAndRestartTakesAFreshStateSilently) {
    monitor_->start();
    monitor_->start();
    EXPECT_EQ(sensor_->subscribeCalls, 1) << "a second start does nothing";
    monitor_->stop();
    monitor_->stop();
    EXPECT_EQ(sensor_->liveSubscriptions(), 0u);

    // The lid closes while nobody is subscribed. The restart takes closed as its baseline, so the
    // next notification is no change, and the first report is the later opening.
    sensor_->setClosed(true);
    sensor_->notify();
    monitor_->start();
    sensor_->notify();
    EXPECT_THAT(reports_, IsEmpty()) << "closed while stopped is the fresh initial state";
    sensor_->setClosed(false);
    sensor_->notify();
    EXPECT_THAT(reports_, ElementsAre(false));
    EXPECT_EQ(sensor_->subscribeCalls, 2);
}

TEST_F(ClamshellMonitorTest, LidIsReadWhetherStartedOrNotAndUnknownReadsAsOpen) {
    sensor_->setClosed(true);
    EXPECT_TRUE(monitor_->isLidClosed());
    monitor_->start();
    EXPECT_TRUE(monitor_->isLidClosed());
    // An unreadable lid counts as open. The last known state was closed, so the notification below
    // is a real change and reports false.
    sensor_->setClosed(std::nullopt);
    EXPECT_FALSE(monitor_->isLidClosed());
    sensor_->notify();
    EXPECT_THAT(reports_, ElementsAre(false)) << "a lid gone unreadable counts as opened";
}

TEST_F(ClamshellMonitorTest, StateIsTrackedEvenWithoutAHandler) {
    monitor_->setOnLidStateChange(nullptr);
    monitor_->start();
    sensor_->setClosed(true);
    // The closing is taken into the tracked state although there is nobody to tell. A handler set
    // afterwards is not told about it and hears only of the next change.
    sensor_->notify();
    monitor_->setOnLidStateChange([this](bool closed) { reports_.push_back(closed); });
    sensor_->notify();
    EXPECT_THAT(reports_, IsEmpty());
    sensor_->setClosed(false);
    sensor_->notify();
    EXPECT_THAT(reports_, ElementsAre(false));
}

TEST_F(ClamshellMonitorTest, RefusedStartStaysStoppedAndCanBeRetried) {
    sensor_->refuseSubscription = true;
    monitor_->start();
    EXPECT_FALSE(monitor_->isStarted());

    sensor_->refuseSubscription = false;
    monitor_->start();
    EXPECT_TRUE(monitor_->isStarted());
    sensor_->setClosed(true);
    sensor_->notify();
    EXPECT_THAT(reports_, ElementsAre(true));
}

TEST_F(ClamshellMonitorTest, DestroyingTheMonitorEndsTheWatch) {
    monitor_->start();
    // The fixture still owns the sensor, so it outlives the monitor and can be asked for its
    // subscriptions and notified once more.
    monitor_.reset();
    EXPECT_EQ(sensor_->liveSubscriptions(), 0u);
    sensor_->setClosed(true);
    sensor_->notify();
    EXPECT_THAT(reports_, IsEmpty());
}

}  // namespace
}  // namespace wakecup::testing
