// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>

#include "platform/StatusBar.h"

namespace wakecup::linux_backend {

// The running Qt application as the platform sees it: the event a status item is delivering and
// the end of the run loop.
class QtApplication final : public platform::Application {
  public:
    // `terminateHandler` ends the run loop; by default it asks the Qt application to exit with 0.
    explicit QtApplication(std::function<void()> terminateHandler = {});

    void setActivationPolicy(platform::ActivationPolicy policy) override;
    std::optional<platform::Event> currentEvent() const override { return currentEvent_; }
    void terminate() override;

    platform::ActivationPolicy activationPolicy() const { return policy_; }

    // Makes `event` the current event for as long as it lives; scopes nest.
    class EventScope {
      public:
        EventScope(QtApplication& application, platform::Event event);
        ~EventScope();
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;

      private:
        QtApplication& application_;
        std::optional<platform::Event> previous_;
    };

  private:
    std::function<void()> terminateHandler_;
    std::optional<platform::Event> currentEvent_;
    platform::ActivationPolicy policy_ = platform::ActivationPolicy::regular;
};

}  // namespace wakecup::linux_backend
