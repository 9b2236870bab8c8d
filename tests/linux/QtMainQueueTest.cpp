// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/QtMainQueue.h"

namespace wakecup::linux_backend {
namespace {

// Exercises QtMainQueue against a real Qt event loop: blocks posted from another thread, timers
// with a delay and timers bound to a wall-clock date. The fixture keeps one QCoreApplication for
// the suite. Each test schedules work that writes to locals captured by reference, then calls
// runUntil, because the callbacks run only while the main thread processes events.
class QtMainQueueTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps referring to argc and argv for its whole life, so they are static
        // like the application itself.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    // Runs the event loop until `done` or a generous bound.
    static void runUntil(const std::function<bool()>& done) {
        // After 10 s the guard goes inactive and the loop ends, so a block that never comes makes
        // the caller's checks fail instead of hanging the run.
        QTimer guard;
        guard.setSingleShot(true);
        guard.start(10000);
        while (!done() && guard.isActive()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
    }
};

TEST_F(QtMainQueueTest, WorkFromAnotherThreadRunsOnTheMainThreadInOrder) {
    QtMainQueue queue;
    std::vector<int> order;
    std::atomic<bool> offMain{false};
    const auto mainThread = std::this_thread::get_id();
    std::thread producer([&] {
        for (int i = 0; i < 10; ++i) {
            queue.async([&, i] {
                // The flag can only turn from false to true, so a single block on the wrong thread
                // is enough to fail the check.
                offMain = offMain || std::this_thread::get_id() != mainThread;
                order.push_back(i);
            });
        }
    });
    // Joining before the loop is pumped means all ten blocks are queued by then and the producer
    // no longer runs beside them.
    producer.join();
    runUntil([&] { return order.size() == 10; });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_FALSE(offMain);
}

TEST_F(QtMainQueueTest, TimersFireOnceUnlessInvalidated) {
    QtMainQueue queue;
    int fired = 0;
    int cancelled = 0;
    auto timer = queue.scheduleTimer(platform::Seconds(0.01), [&] { ++fired; });
    auto other = queue.scheduleTimer(platform::Seconds(0.01), [&] { ++cancelled; });
    EXPECT_TRUE(other->isValid());
    other->invalidate();
    EXPECT_FALSE(other->isValid());
    auto dropped = queue.scheduleTimer(platform::Seconds(0.01), [&] { ++cancelled; });
    dropped.reset();  // destroying a timer cancels it
    runUntil([&] { return fired > 0; });
    // This timer outlasts the 10 ms of the two cancelled ones, so if either were still armed it
    // would have fired before the counts are checked.
    auto last = queue.scheduleTimer(platform::Seconds(0.05), [] {});
    runUntil([&] { return !last->isValid(); });
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(QtMainQueueTest, ATimerMayDestroyItselfFromItsBlock) {
    QtMainQueue queue;
    std::unique_ptr<platform::Timer> timer;
    bool fired = false;
    timer = queue.scheduleTimer(platform::Seconds(0), [&] {
        // Set before the reset, because destroying the timer may also destroy this block and its
        // captures.
        fired = true;
        timer.reset();
    });
    runUntil([&] { return fired; });
    EXPECT_TRUE(fired);
    EXPECT_EQ(timer, nullptr);
}

TEST_F(QtMainQueueTest, AWallClockTimerFiresAtItsDateNeverBefore) {
    QtMainQueue queue;
    const auto date = queue.now() + platform::Seconds(0.2);
    std::optional<platform::Date> firedAt;
    auto timer = queue.scheduleTimerAt(date, [&] { firedAt = queue.now(); });
    EXPECT_TRUE(timer->isValid());
    runUntil([&] { return firedAt.has_value(); });
    ASSERT_TRUE(firedAt.has_value());
    EXPECT_GE(*firedAt, date);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(QtMainQueueTest, AWallClockTimerFarAwayStaysArmedAndAPassedOneFiresAtOnce) {
    QtMainQueue queue;
    // The far date is 366 × 86400 = 31,622,400 s ahead, or 31,622,400,000 ms, while a signed
    // 32-bit count ends at 2,147,483,647. A truncated interval could fire much too early.
    bool farFired = false;
    bool pastFired = false;
    // Past any 32-bit millisecond count.
    auto far = queue.scheduleTimerAt(queue.now() + platform::Seconds(366.0 * 86400),
                                     [&] { farFired = true; });
    auto past =
        queue.scheduleTimerAt(queue.now() - platform::Seconds(5), [&] { pastFired = true; });
    runUntil([&] { return pastFired; });
    queue.wallClockMayHaveChanged();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pastFired);
    EXPECT_FALSE(farFired);
    EXPECT_TRUE(far->isValid());
    far->invalidate();
    EXPECT_FALSE(far->isValid());
}

}  // namespace
}  // namespace wakecup::linux_backend
