// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

namespace wakecup::platform {

// The one lock that keeps the computer from sleeping while nobody uses it. Main thread.
class IdleSleepLock {
  public:
    virtual ~IdleSleepLock() = default;
    // Takes the lock, naming `reason` to whoever lists such locks; true when it is held
    // afterwards. While it is held this does nothing and keeps the first reason. A lock taken
    // from other services may be granted before they have answered; one that then ends up
    // holding nothing is reported through the lost callback.
    virtual bool acquire(const std::string& reason) = 0;
    // Gives the lock back; harmless when none is held.
    virtual void release() = 0;
    // `onLost` runs on the main thread when the held lock went away without release() (its
    // services left and nothing could stand in); nothing is held afterwards. An empty function
    // stops the calls.
    virtual void setOnLost(std::function<void()> onLost) = 0;
};

}  // namespace wakecup::platform
