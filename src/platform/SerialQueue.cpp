// SPDX-License-Identifier: MIT
#include "platform/SerialQueue.h"

#include <future>

namespace wakecup::platform {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {}

SerialQueue::~SerialQueue() {
    bool started = false;
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the worker cannot miss it between testing its wait condition and
        // going to sleep. Work already queued still runs before join() returns.
        stopping_ = true;
        started = started_;
    }
    if (started) {
        wake_.notify_one();
        worker_.join();
    }
}

void SerialQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(work));
        // The thread starts with the first submission; a queue that was never used has none to
        // join.
        if (!started_) {
            // The worker waits for this lock before it looks at the items.
            worker_ = std::thread([this] { run(); });
            started_ = true;
        }
    }
    wake_.notify_one();
}

// Blocks until `work` has run, which keeps the captured references valid. Calling it from work on
// this same queue would deadlock.
void SerialQueue::sync(std::function<void()> work) {
    std::promise<void> done;
    auto finished = done.get_future();
    async([&work, &done] {
        work();
        done.set_value();
    });
    finished.wait();
}

void SerialQueue::run() {
    for (;;) {
        std::function<void()> item;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !items_.empty(); });
            if (items_.empty()) {
                return;  // stopping, and everything submitted has run
            }
            item = std::move(items_.front());
            items_.pop_front();
        }
        // Runs with the mutex released, so the item may itself call async().
        item();
    }
}

}  // namespace wakecup::platform
