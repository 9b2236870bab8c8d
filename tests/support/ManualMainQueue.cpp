// SPDX-License-Identifier: MIT
#include "support/ManualMainQueue.h"

#include <algorithm>
#include <limits>

namespace wakecup::testing {

// Keeps timers and submitted work in containers and runs them only when the test moves a clock or
// drains the queue. The queue owns each timer's block under an id; the handle returned to the
// caller holds just that id and a weak reference, and destroying it cancels the timer. The mutex
// guards `work_` alone, so async() may be called from any thread, while timers and clocks belong
// to the test's thread.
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
    // Ids only grow, so an old handle can never match a later timer. A negative interval counts as
    // zero, and the block still waits for the clock to be driven.
    const auto id = nextTimerId_++;
    timers_[id] = PendingTimer{monotonic_ + std::max(interval, platform::Seconds(0)), false,
                               std::move(block)};
    // weak_from_this() needs a queue owned by a shared_ptr; otherwise the handle is invalid and
    // cannot cancel.
    return std::make_unique<ManualTimer>(weak_from_this(), id);
}

std::unique_ptr<platform::Timer> ManualMainQueue::scheduleTimerAt(platform::Date date,
                                                                  std::function<void()> block) {
    const auto id = nextTimerId_++;
    timers_[id] = PendingTimer{date, true, std::move(block)};
    return std::make_unique<ManualTimer>(weak_from_this(), id);
}

int ManualMainQueue::runPending() {
    int ran = 0;
    for (;;) {
        std::function<void()> next;
        {
            // The lock ends before the work runs, because work may call async(), which takes the
            // same non-recursive mutex.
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
    // Both clocks move together; each timer fires when its own clock reaches its date.
    const platform::Date wallStart = now_;
    const platform::Date monotonicStart = monotonic_;
    runPending();
    for (;;) {
        auto due = timers_.end();
        platform::Seconds dueAfter{};
        // Searched afresh after each firing, since blocks may add or cancel timers. With
        // advance(10), a 3-second timer that reschedules itself fires at 3, 6 and 9. On a tie the
        // lower id, scheduled earlier, wins.
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            const auto start = it->second.wallClock ? wallStart : monotonicStart;
            const auto after = it->second.fireDate - start;
            if (it->second.fireDate <= start + interval &&
                (due == timers_.end() || after < dueAfter)) {
                due = it;
                dueAfter = after;
            }
        }
        if (due == timers_.end()) {
            break;
        }
        // An overdue timer has a negative `dueAfter`; max() stops it from turning the clock back.
        now_ = std::max(now_, wallStart + dueAfter);
        monotonic_ = std::max(monotonic_, monotonicStart + dueAfter);
        // Moved out before the erase, so the block may destroy its own handle while running.
        auto block = std::move(due->second.block);
        timers_.erase(due);  // fired: no longer valid
        block();
        runPending();
    }
    now_ = wallStart + interval;
    monotonic_ = monotonicStart + interval;
}

void ManualMainQueue::jumpWallClock(platform::Seconds offset) {
    now_ += offset;
    fireDueWallClockTimers();
}

// Blocks run in id order, not date order, and all see the clock after the jump.
void ManualMainQueue::fireDueWallClockTimers() {
    runPending();
    for (;;) {
        auto due = std::find_if(timers_.begin(), timers_.end(), [this](const auto& entry) {
            return entry.second.wallClock && entry.second.fireDate <= now_;
        });
        if (due == timers_.end()) {
            return;
        }
        auto block = std::move(due->second.block);
        timers_.erase(due);
        block();
        runPending();
    }
}

bool ManualMainQueue::waitForWork(std::chrono::milliseconds limit) {
    {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, limit, [this] { return !work_.empty(); })) {
            return false;
        }
    }
    // Called after the lock is released, as runPending() locks the mutex itself.
    runPending();
    return true;
}

std::size_t ManualMainQueue::pendingTimerCount() const {
    return timers_.size();
}

}  // namespace wakecup::testing
