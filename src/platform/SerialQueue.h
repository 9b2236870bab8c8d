// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace wakecup::platform {

// Runs work items one at a time, in submission order, on one worker thread of its own. The worker
// starts with the first item, so a queue that is never used costs no thread.
// Destroying the queue runs what was already submitted, then joins the worker.
class SerialQueue {
  public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    void async(std::function<void()> work);
    // Returns after `work` and every item submitted before it have run. Must not be called from
    // the queue's own worker (that would wait for itself).
    void sync(std::function<void()> work);

  private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> items_;
    bool stopping_ = false;
    bool started_ = false;
    // Set once, under the mutex, by the first item; only the destructor joins it.
    std::thread worker_;
};

}  // namespace wakecup::platform
