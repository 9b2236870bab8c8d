#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/SerialQueue.h"

namespace wakecup::platform {
namespace {

TEST(SerialQueueTest, RunsItemsOneAtATimeInSubmissionOrder) {
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    {
        SerialQueue queue("test.order");
        for (int i = 0; i < 50; ++i) {
            queue.async([&, i] {
                if (running.fetch_add(1) != 0) {
                    overlapped = true;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                order.push_back(i);
                running.fetch_sub(1);
            });
        }
    }  // destruction runs what was submitted
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueueTest, SyncReturnsAfterEverythingSubmittedBefore) {
    SerialQueue queue("test.sync");
    std::atomic<int> done{0};
    for (int i = 0; i < 5; ++i) {
        queue.async([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++done;
        });
    }
    int seenBySync = -1;
    queue.sync([&] { seenBySync = done.load(); });
    EXPECT_EQ(seenBySync, 5);
    EXPECT_EQ(done.load(), 5);
}

TEST(SerialQueueTest, WorkRunsOffTheCallingThread) {
    SerialQueue queue("test.thread");
    std::thread::id worker;
    queue.sync([&] { worker = std::this_thread::get_id(); });
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(queue.label(), "test.thread");
}

}  // namespace
}  // namespace wakecup::platform
