// SPDX-License-Identifier: MIT
#include "platform/linux/QtMainQueue.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <set>

#include "platform/posix/UniqueFd.h"

namespace wakecup::linux_backend {
namespace {

class QtTimer final : public platform::Timer {
  public:
    QtTimer(platform::Seconds interval, std::function<void()> block) : block_(std::move(block)) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Take the block first: it may destroy this timer.
            auto pending = std::move(block_);
            block_ = nullptr;
            if (pending) {
                pending();
            }
        });
        const double milliseconds = std::max(0.0, interval.count() * 1000.0);
        timer_.start(static_cast<int>(std::min(std::ceil(milliseconds), 2147483647.0)));
    }
    void invalidate() override {
        timer_.stop();
        block_ = nullptr;
    }
    bool isValid() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
    std::function<void()> block_;
};

}  // namespace

// Fires at a wall-clock date: a CLOCK_REALTIME timerfd with an absolute expiry, which the kernel
// keeps across suspends, and which a clock change cancels (TFD_TIMER_CANCEL_ON_SET) so that it is
// armed again for the same date on the new clock.
class QtMainQueue::WallClockTimer final : public platform::Timer {
  public:
    WallClockTimer(platform::Date date, std::function<void()> block,
                   std::shared_ptr<std::set<WallClockTimer*>> live)
        : date_(date), block_(std::move(block)), live_(std::move(live)) {
        fd_.reset(timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK));
        if (!fd_) {
            // No timerfd: a monotonic timer for the interval, re-checked on every wall-clock news.
            fallback_.setSingleShot(true);
            QObject::connect(&fallback_, &QTimer::timeout, [this] { check(); });
        } else {
            notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Read);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
                std::uint64_t expirations = 0;
                // ECANCELED after a clock change; either way, look at the clock.
                [[maybe_unused]] const auto read =
                    ::read(fd_.get(), &expirations, sizeof expirations);
                check();
            });
        }
        live_->insert(this);
        arm();
    }
    ~WallClockTimer() override { live_->erase(this); }
    WallClockTimer(const WallClockTimer&) = delete;
    WallClockTimer& operator=(const WallClockTimer&) = delete;

    void invalidate() override {
        block_ = nullptr;
        disarm();
    }
    bool isValid() const override { return block_ != nullptr; }

    // Fires when the date has come, otherwise arms again for it.
    void check() {
        if (!block_) {
            return;
        }
        if (platform::systemNow() < date_) {
            arm();
            return;
        }
        disarm();
        // Take the block first: it may destroy this timer.
        auto pending = std::move(block_);
        block_ = nullptr;
        pending();
    }

  private:
    void arm() {
        if (!fd_) {
            const double milliseconds = (date_ - platform::systemNow()).count() * 1000.0;
            // QTimer takes an int; a longer wait is simply re-checked when it ends.
            fallback_.start(
                static_cast<int>(std::clamp(std::ceil(milliseconds), 0.0, 2147483647.0)));
            return;
        }
        const double seconds = std::max(date_.time_since_epoch().count(), 0.0);
        itimerspec spec{};
        spec.it_value.tv_sec = static_cast<time_t>(seconds);
        spec.it_value.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) {
            spec.it_value.tv_nsec = 1;  // zero would disarm
        }
        if (timerfd_settime(fd_.get(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec,
                            nullptr) != 0) {
            // Cancelled by a clock change that raced the arming: look again soon.
            QTimer::singleShot(0, notifier_.get(), [this] { check(); });
        }
    }
    void disarm() {
        fallback_.stop();
        if (fd_) {
            const itimerspec zero{};
            timerfd_settime(fd_.get(), 0, &zero, nullptr);
        }
    }

    platform::Date date_;
    std::function<void()> block_;
    std::shared_ptr<std::set<WallClockTimer*>> live_;
    posix::UniqueFd fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer fallback_;
};

QtMainQueue::QtMainQueue()
    : context_(std::make_unique<QObject>()),
      wallClockTimers_(std::make_shared<std::set<WallClockTimer*>>()) {}
QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::async(std::function<void()> work) {
    QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

std::unique_ptr<platform::Timer> QtMainQueue::scheduleTimer(platform::Seconds interval,
                                                            std::function<void()> block) {
    return std::make_unique<QtTimer>(interval, std::move(block));
}

std::unique_ptr<platform::Timer> QtMainQueue::scheduleTimerAt(platform::Date date,
                                                              std::function<void()> block) {
    return std::make_unique<WallClockTimer>(date, std::move(block), wallClockTimers_);
}

void QtMainQueue::wallClockMayHaveChanged() {
    // A timer that fires may end others: check a copy, skipping those gone meanwhile.
    const auto timers = *wallClockTimers_;
    for (auto* timer : timers) {
        if (wallClockTimers_->count(timer) != 0) {
            timer->check();
        }
    }
}

platform::Date QtMainQueue::now() const {
    return platform::systemNow();
}

}  // namespace wakecup::linux_backend
