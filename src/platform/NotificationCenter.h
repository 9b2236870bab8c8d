// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wakecup::platform {

// Names of the notifications the system posts and observes.
namespace notification {
// A display was connected, disconnected or reconfigured.
inline constexpr std::string_view screenParametersDidChange = "ScreenParametersDidChange";
// The process thermal state changed. May be posted from any thread by its source; observers
// that need the main thread hop there themselves.
inline constexpr std::string_view thermalStateDidChange = "ThermalStateDidChange";
}  // namespace notification

// An in-process table of observers keyed by notification name. Observers are identified by an
// opaque owner pointer so that one call removes all of an owner's registrations.
// Not thread-safe: register, remove and post on one thread (the main thread).
class NotificationCenter {
  public:
    void addObserver(const void* owner, std::string_view name, std::function<void()> callback);
    // Removes every registration of `owner`. Harmless when it has none.
    void removeObserver(const void* owner);
    // Calls the observers registered for `name`, in registration order. An observer removed by an
    // earlier callback of the same post is not called.
    void post(std::string_view name);

    std::size_t observerCount(std::string_view name) const;

  private:
    struct Registration {
        const void* owner;
        std::string name;
        std::function<void()> callback;
        unsigned long long id;
    };
    std::vector<Registration> registrations_;
    unsigned long long nextId_ = 0;
};

}  // namespace wakecup::platform
