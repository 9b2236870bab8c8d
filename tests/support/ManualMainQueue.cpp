// SPDX-License-Identifier: MIT
#include "support/ManualMainQueue.h"

#include <algorithm>
#include <limits>

namespace wakecup::testing {

class ManualMainQueue::ManualTimer final : public platform::Timer {
  public:
    ManualTimer(std::weak_ptr<ManualMainQueue> queue, unsigned long long id)
        : queue_(std::move(queue)), id_(id) {}
    ~ManualTimer() override { invalidate(); }
    void invalidate() override {
        if (auto queue = queue_.lock()) {
            queue->timers_.erase(id_);
        }
    }
    bool isValid() const override {
        auto queue = queue_.lock();
        return queue && queue->timers_.count(id_) != 0;
    }

  private:
    std::weak_ptr<ManualMainQueue> queue_;
    unsigned long long id_;
};

void ManualMainQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    arrived_.notify_all();
}

std::unique_ptr<platform::Timer> ManualMainQueue::scheduleTimer(platform::Seconds interval,
                                                                std::function<void()> block) {
    const auto id = nextTimerId_++;
    timers_[id] = PendingTimer{now_ + std::max(interval, platform::Seconds(0)), std::move(block)};
    return std::make_unique<ManualTimer>(weak_from_this(), id);
}

int ManualMainQueue::runPending() {
    int ran = 0;
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(mutex_);
            if (work_.empty()) {
                return ran;
            }
            next = std::move(work_.front());
            work_.pop_front();
        }
        next();
        ++ran;
    }
}

void ManualMainQueue::advance(platform::Seconds interval) {
    const platform::Date target = now_ + interval;
    runPending();
    for (;;) {
        auto due = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.fireDate <= target &&
                (due == timers_.end() || it->second.fireDate < due->second.fireDate)) {
                due = it;
            }
        }
        if (due == timers_.end()) {
            break;
        }
        now_ = std::max(now_, due->second.fireDate);
        auto block = std::move(due->second.block);
        timers_.erase(due);  // fired: no longer valid
        block();
        runPending();
    }
    now_ = target;
}

bool ManualMainQueue::waitForWork(std::chrono::milliseconds limit) {
    {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, limit, [this] { return !work_.empty(); })) {
            return false;
        }
    }
    runPending();
    return true;
}

std::size_t ManualMainQueue::pendingTimerCount() const {
    return timers_.size();
}

}  // namespace wakecup::testing
