// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/LidSensor.h"

namespace wakecup::testing {

// Plays a lid sensor whose state and notifications the test controls separately: setClosed()
// changes what is read, and notify() then runs the callbacks. Subscriptions share the callback map
// with the sensor, and destroying one removes its entry.
class FakeLidSensor final : public platform::LidSensor {
  public:
    std::optional<bool> isClosed() const override {
        ++reads;
        return closed;
    }
    std::unique_ptr<platform::LidSubscription> subscribe(std::function<void()> onChange) override {
        ++subscribeCalls;
        if (refuseSubscription) {
            return nullptr;
        }
        const int id = nextId_++;
        watchers_->emplace(id, std::move(onChange));
        return std::make_unique<Subscription>(watchers_, id);
    }

    // Tells every live subscriber the lid may have moved.
    void notify() {
        auto current = *watchers_;  // a callback may end its own subscription
        for (auto& [id, callback] : current) {
            // The copy still lists subscriptions ended during this round. If callback 1 ends
            // subscription 2, the live map no longer contains 2 and its callback is skipped.
            if (watchers_->contains(id)) {
                callback();
            }
        }
    }
    void setClosed(std::optional<bool> state) { closed = state; }
    std::size_t liveSubscriptions() const { return watchers_->size(); }

    std::optional<bool> closed = false;
    bool refuseSubscription = false;
    int subscribeCalls = 0;
    mutable int reads = 0;

  private:
    using Watchers = std::map<int, std::function<void()>>;
    class Subscription final : public platform::LidSubscription {
      public:
        Subscription(std::weak_ptr<Watchers> watchers, int id)
            : watchers_(std::move(watchers)), id_(id) {}
        ~Subscription() override {
            // The map is held weakly, so a subscription that outlives the sensor has nothing to
            // erase.
            if (auto watchers = watchers_.lock()) {
                watchers->erase(id_);
            }
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

      private:
        std::weak_ptr<Watchers> watchers_;
        int id_;
    };

    std::shared_ptr<Watchers> watchers_ = std::make_shared<Watchers>();
    int nextId_ = 1;
};

}  // namespace wakecup::testing
