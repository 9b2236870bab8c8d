// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace wakecup::platform {

// Keeps a lid watch alive. Destroying it ends the watch: no callback runs afterwards, not even
// one already on its way.
class LidSubscription {
  public:
    virtual ~LidSubscription() = default;
};

// The built-in lid. Main thread only.
class LidSensor {
  public:
    virtual ~LidSensor() = default;
    // Whether the lid is closed now; absent when there is no lid or it cannot be read.
    virtual std::optional<bool> isClosed() const = 0;
    // Calls `onChange` on the main thread whenever the lid may have opened or closed (also when
    // it may have moved unseen, as across a suspend), once isClosed() says what it is now. Null
    // when the lid cannot be watched.
    virtual std::unique_ptr<LidSubscription> subscribe(std::function<void()> onChange) = 0;
};

}  // namespace wakecup::platform
