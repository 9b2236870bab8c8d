// SPDX-License-Identifier: MIT
#include "wakecup/lid/ClamshellMonitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/FakePowerRegistry.h"
#include "support/ManualMainQueue.h"

namespace wakecup::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks how the lid monitor follows the registry: it subscribes on start, reads the lid state
// whenever a clamshell message arrives and reports only when that state differs from the last one
// it knew. A fake registry supplies the state, delivers messages on request and keeps count of
// handles, ports and reads, so the tests can also see that everything taken is given back.
// Starting sets the known state silently, so the handler hears of later changes only. While the
// monitor is stopped, the lid can still be read, through a handle held just for that read.
constexpr std::uint32_t kClamshell = platform::kMessageClamshellStateChange;

class ClamshellMonitorTest : public ::testing::Test {
  protected:
    // Runs after the members below are initialised, so the monitor already exists here. Tests then
    // look in reports_ to see what the handler was told.
    ClamshellMonitorTest() {
        monitor_->setOnLidStateChange([this](bool closed) { reports_.push_back(closed); });
    }

    // The registry and the queue have to be declared ahead of the monitor, whose initialiser uses
    // both.
    std::shared_ptr<FakePowerRegistry> registry_ = std::make_shared<FakePowerRegistry>();
    std::shared_ptr<ManualMainQueue> mainQueue_ = std::make_shared<ManualMainQueue>();
    std::unique_ptr<ClamshellMonitor> monitor_ =
        std::make_unique<ClamshellMonitor>(registry_, mainQueue_);
    std::vector<bool> reports_;
};

TEST_F(ClamshellMonitorTest, StartSubscribesToTheRootDomainOnTheMainQueueWithoutReporting) {
    // Closed before the start, so the empty report list shows that the initial state is recorded
    // without being announced.
    registry_->setLidClosed(true);
    monitor_->start();
    EXPECT_THAT(registry_->matchRequests, ElementsAre("IOPMrootDomain"));
    ASSERT_EQ(registry_->subscriptions.size(), 1u);
    EXPECT_EQ(registry_->subscriptions[0].interestType, "IOGeneralInterest");
    ASSERT_NE(registry_->lastPort, nullptr);
    // Messages have to arrive on the main queue, so the notification port must be tied to that
    // very queue object.
    EXPECT_EQ(registry_->lastPort->dispatchQueue, mainQueue_);
    EXPECT_THAT(reports_, IsEmpty());
    EXPECT_TRUE(monitor_->isLidClosed());
}

TEST_F(ClamshellMonitorTest, ReportsEachChangeOnceWithTheStateReadWhenTheMessageArrives) {
    monitor_->start();
    registry_->send(kClamshell);  // same state as at start
    EXPECT_THAT(reports_, IsEmpty());
    // Three messages follow with arguments 0, 1 and the default, but the lid was closed only once,
    // so a single report is expected.
    registry_->setLidClosed(true);
    registry_->send(kClamshell, 0);
    registry_->send(kClamshell, 1);  // the argument means nothing
    registry_->send(kClamshell);
    EXPECT_THAT(reports_, ElementsAre(true));
    registry_->setLidClosed(false);
    // The argument is 1 here as well, yet the report says open, because the state comes from the
    // registry.
    registry_->send(kClamshell, 1);
    EXPECT_THAT(reports_, ElementsAre(true, false));
}

TEST_F(ClamshellMonitorTest, OtherMessagesAreIgnoredWithoutReadingTheRegistry) {
    monitor_->start();
    registry_->setLidClosed(true);
    // Counted after the start, so that reads made there don't blur the comparison.
    const auto reads = registry_->propertyReads.size();
    // Includes the value just below the clamshell message, which catches a check that is too
    // broad.
    for (std::uint32_t message : {0u, 0xE0034101u, 0xE0000280u, kClamshell - 1}) {
        registry_->send(message);
    }
    EXPECT_EQ(registry_->propertyReads.size(), reads);
    EXPECT_THAT(reports_, IsEmpty());
}

TEST_F(ClamshellMonitorTest, StopGivesBackEverythingAndRestartTakesAFreshStateSilently) {
    monitor_->start();
    monitor_->start();
    EXPECT_EQ(registry_->subscriptions.size(), 1u) << "a second start does nothing";
    monitor_->stop();
    monitor_->stop();
    // Stopping twice must release each thing only once: no handle is left and just one port was
    // destroyed.
    EXPECT_EQ(registry_->liveHandleCount(), 0u);
    EXPECT_EQ(registry_->portsDestroyed, 1);

    registry_->setLidClosed(true);
    // Nobody is subscribed at this point, so the change goes unheard. The restart then reads
    // closed as its starting state, and the next message brings nothing new.
    registry_->send(kClamshell);
    monitor_->start();
    registry_->send(kClamshell);
    EXPECT_THAT(reports_, IsEmpty()) << "closed while stopped is the fresh initial state";
    registry_->setLidClosed(false);
    registry_->send(kClamshell);
    EXPECT_THAT(reports_, ElementsAre(false));
    // The fake's list keeps ended subscriptions too, so 2 means one for each effective start.
    EXPECT_EQ(registry_->subscriptions.size(), 2u);
}

// A stopped monitor looks the service up, reads the lid and releases the handle again at once.
// After a start it reuses the one it holds, which shows as no further match request.
TEST_F(ClamshellMonitorTest, LidIsReadThroughATemporaryHandleWhenStopped) {
    registry_->setLidClosed(true);
    EXPECT_TRUE(monitor_->isLidClosed());
    EXPECT_EQ(registry_->liveHandleCount(), 0u);
    EXPECT_EQ(registry_->releases.size(), 1u);

    monitor_->start();
    const auto matches = registry_->matchRequests.size();
    EXPECT_TRUE(monitor_->isLidClosed());
    EXPECT_EQ(registry_->matchRequests.size(), matches) << "started: the held handle is used";
}

TEST_F(ClamshellMonitorTest, MissingOrNonBooleanPropertyOrServiceReadsAsOpen) {
    registry_->lidProperty = std::nullopt;
    EXPECT_FALSE(monitor_->isLidClosed());
    // Only a real boolean counts: the integer 1 and the text "Yes" both read as open.
    registry_->lidProperty = platform::RegistryValue(std::int64_t{1});
    EXPECT_FALSE(monitor_->isLidClosed());
    registry_->lidProperty = platform::RegistryValue(std::string("Yes"));
    EXPECT_FALSE(monitor_->isLidClosed());
    // Set to closed first, so the open result below can only come from the missing service.
    registry_->setLidClosed(true);
    registry_->hasRootDomain = false;
    EXPECT_FALSE(monitor_->isLidClosed());
}

TEST_F(ClamshellMonitorTest, StateIsTrackedEvenWithoutAHandler) {
    monitor_->setOnLidStateChange(nullptr);
    monitor_->start();
    registry_->setLidClosed(true);
    // The change is noted although nobody is told. The handler installed next therefore hears
    // nothing from a message that finds the lid still closed.
    registry_->send(kClamshell);
    monitor_->setOnLidStateChange([this](bool closed) { reports_.push_back(closed); });
    registry_->send(kClamshell);
    EXPECT_THAT(reports_, IsEmpty());
    registry_->setLidClosed(false);
    registry_->send(kClamshell);
    EXPECT_THAT(reports_, ElementsAre(false));
}

// One way for a start to fail. The setup is a plain function pointer, so its lambda can't capture
// anything and works only on the registry passed in.
struct StartFailure {
    const char* name;
    void (*arrange)(FakePowerRegistry&);
};

class ClamshellStartFailureTest : public ClamshellMonitorTest,
                                  public ::testing::WithParamInterface<StartFailure> {};

TEST_P(ClamshellStartFailureTest, FailedStartGivesBackWhatItTookAndCanBeRetried) {
    GetParam().arrange(*registry_);
    monitor_->start();
    EXPECT_FALSE(monitor_->isStarted());
    EXPECT_EQ(registry_->liveHandleCount(), 0u);
    // A refused port was requested but never handed out, so it is left out of the number to be
    // destroyed.
    EXPECT_EQ(registry_->portsDestroyed,
              registry_->portsRequested - (registry_->refusePort ? 1 : 0));

    *registry_ = FakePowerRegistry();
    monitor_->start();
    EXPECT_TRUE(monitor_->isStarted());
    registry_->setLidClosed(true);
    registry_->send(kClamshell);
    EXPECT_THAT(reports_, ElementsAre(true));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ClamshellStartFailureTest,
    ::testing::Values(StartFailure{"no_root_domain",
                                   [](FakePowerRegistry& r) { r.hasRootDomain = false; }},
                      StartFailure{"no_port", [](FakePowerRegistry& r) { r.refusePort = true; }},
                      StartFailure{"subscription_refused",
                                   [](FakePowerRegistry& r) { r.refuseSubscription = true; }}),
    [](const auto& test) { return std::string(test.param.name); });

// Destruction without a prior stop() has to release the handles as well, and a later message must
// reach nobody.
TEST_F(ClamshellMonitorTest, DestroyingTheMonitorEndsTheSubscription) {
    monitor_->start();
    monitor_.reset();
    EXPECT_EQ(registry_->liveHandleCount(), 0u);
    registry_->setLidClosed(true);
    registry_->send(kClamshell);
    EXPECT_THAT(reports_, IsEmpty());
}

}  // namespace
}  // namespace wakecup::testing
