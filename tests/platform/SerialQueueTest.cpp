// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/SerialQueue.h"

namespace wakecup::platform {
namespace {

TEST(SerialQueueTest, RunsItemsOneAtATimeInSubmissionOrder) {
    // Needs no lock: only queue items write to it, one at a time, and the test reads it after the
    // queue's destructor has finished.
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    {
        SerialQueue queue("test.order");
        for (int i = 0; i < 50; ++i) {
            queue.async([&, i] {
                // fetch_add returns the earlier value, so anything but 0 means another item is
                // still between its add and its subtract. The sleep widens that window.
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
    // The items take about 100 ms together, so the sync below is submitted while some are still
    // waiting; if it ran ahead of them it would see fewer than 5.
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

// The threads of this process, as the kernel counts them.
int threadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind from position 0 is a prefix test. "Threads:" has 8 characters, and stoi skips the
        // blanks after them, so "Threads:  3" gives 3.
        if (line.rfind("Threads:", 0) == 0) {
            return std::stoi(line.substr(8));
        }
    }
    return -1;
}

TEST(SerialQueueTest, TheWorkerStartsWithTheFirstItemAndEndsWithTheQueue) {
    // A runtime may start a helper thread of its own along with the process's first thread
    // (ThreadSanitizer does): have that happen before counting.
    std::thread([] {}).join();
    const int before = threadCount();
    ASSERT_GT(before, 0);
    {
        SerialQueue unused("test.unused");
        EXPECT_EQ(threadCount(), before);
    }
    {
        SerialQueue queue("test.started");
        // An empty sync is enough to start the worker, and its return proves the worker is running
        // before the threads are counted.
        queue.sync([] {});
        EXPECT_EQ(threadCount(), before + 1);
    }
    EXPECT_EQ(threadCount(), before);
}

TEST(SerialQueueTest, FirstItemsFromManyThreadsStartOneWorkerAndAllRun) {
    // The counter, mutex and list are declared outside the block because items still run, and use
    // them by reference, while the queue is being destroyed.
    std::atomic<int> ran{0};
    std::mutex idsMutex;
    std::vector<std::thread::id> workerIds;
    {
        SerialQueue queue("test.race");
        std::vector<std::thread> submitters;
        for (int t = 0; t < 8; ++t) {
            submitters.emplace_back([&] {
                for (int i = 0; i < 20; ++i) {
                    queue.async([&] {
                        ++ran;
                        // The queue should need only one worker, but the lock keeps the list
                        // intact if there were several, so the comparison below can report it.
                        std::lock_guard lock(idsMutex);
                        workerIds.push_back(std::this_thread::get_id());
                    });
                }
            });
        }
        for (auto& submitter : submitters) {
            // Every submitter must be finished before the queue goes out of scope, or it could
            // call async on a destroyed queue. By then 8 threads have submitted 20 items each, 160
            // in all.
            submitter.join();
        }
    }
    EXPECT_EQ(ran.load(), 160);
    ASSERT_FALSE(workerIds.empty());
    for (const auto& id : workerIds) {
        EXPECT_EQ(id, workerIds.front());
    }
}

TEST(SerialQueueTest, AnItemSubmittedByAnItemDuringDestructionStillRuns) {
    std::atomic<bool> followUpRan{false};
    {
        SerialQueue queue("test.followup");
        queue.async([&] {
            // The delay lets the block end and destruction begin while this item is still running,
            // so the follow-up is submitted to a queue that is already shutting down.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            queue.async([&] { followUpRan = true; });
        });
    }
    EXPECT_TRUE(followUpRan.load());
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
