#pragma once

#include <memory>
#include <string>

#include "platform/PowerManagement.h"

namespace wakecup {

// Holds the idle-sleep assertion that keeps the computer awake.
class PowerAsserting {
  public:
    virtual ~PowerAsserting() = default;
    // Makes sure an assertion is held; true when one is held afterwards.
    virtual bool acquire(const std::string& reason) = 0;
    // Gives back the held assertion, if any.
    virtual void release() = 0;
};

class PowerAssertion final : public PowerAsserting {
  public:
    explicit PowerAssertion(std::shared_ptr<platform::PowerManagement> powerManagement);

    bool acquire(const std::string& reason) override;
    void release() override;

    platform::AssertionID assertionID() const { return assertionID_; }

  private:
    std::shared_ptr<platform::PowerManagement> powerManagement_;
    platform::AssertionID assertionID_ = 0;
};

}  // namespace wakecup
