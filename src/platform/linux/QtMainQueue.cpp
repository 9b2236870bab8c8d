// SPDX-License-Identifier: MIT
#include "platform/linux/QtMainQueue.h"

#include <QMetaObject>
#include <QTimer>

#include <cmath>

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

QtMainQueue::QtMainQueue() : context_(std::make_unique<QObject>()) {}
QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::async(std::function<void()> work) {
    QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

std::unique_ptr<platform::Timer> QtMainQueue::scheduleTimer(platform::Seconds interval,
                                                            std::function<void()> block) {
    return std::make_unique<QtTimer>(interval, std::move(block));
}

platform::Date QtMainQueue::now() const {
    return platform::systemNow();
}

}  // namespace wakecup::linux_backend
