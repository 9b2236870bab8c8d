// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/IdleSleepLock.h"

namespace wakecup {

// Holds the idle-sleep assertion that keeps the computer awake.
class PowerAsserting {
  public:
    virtual ~PowerAsserting() = default;
    // Makes sure an assertion is held; true when one is held afterwards.
    virtual bool acquire(const std::string& reason) = 0;
    // Gives back the held assertion, if any.
    virtual void release() = 0;
    // Called when the held assertion is lost without release(); nothing is held afterwards.
    virtual void setOnLost(std::function<void()> onLost) = 0;
};

// Holds the platform's idle-sleep lock at most once.
class PowerAssertion final : public PowerAsserting {
  public:
    explicit PowerAssertion(std::shared_ptr<platform::IdleSleepLock> lock);
    ~PowerAssertion() override;
    PowerAssertion(const PowerAssertion&) = delete;
    PowerAssertion& operator=(const PowerAssertion&) = delete;

    bool acquire(const std::string& reason) override;
    void release() override;
    void setOnLost(std::function<void()> onLost) override;

    bool isHeld() const { return held_; }

  private:
    std::shared_ptr<platform::IdleSleepLock> lock_;
    bool held_ = false;
    std::function<void()> onLost_;
};

}  // namespace wakecup
