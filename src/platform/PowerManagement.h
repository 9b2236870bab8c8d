// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace wakecup::platform {

using AssertionID = std::uint32_t;
// 0 is success; anything else is a refusal.
using PowerReturn = std::int32_t;
inline constexpr PowerReturn kPowerSuccess = 0;
inline constexpr PowerReturn kPowerError = -1;

inline constexpr std::string_view kAssertionTypePreventUserIdleSystemSleep =
    "PreventUserIdleSystemSleep";
inline constexpr std::uint32_t kAssertionLevelOn = 255;

enum class UserActivityType : std::uint32_t { local = 0 };

// The operating system's power manager: idle-sleep assertions and user-activity declarations.
class PowerManagement {
  public:
    virtual ~PowerManagement() = default;
    // On success writes a non-zero identifier to `assertionID` and returns kPowerSuccess. A power
    // manager that asks other services may succeed before they have answered; an assertion
    // that then ends up holding nothing is reported through the `onLost` callback below.
    virtual PowerReturn createAssertion(std::string_view type, std::uint32_t level,
                                        std::string_view name, AssertionID& assertionID) = 0;
    virtual PowerReturn releaseAssertion(AssertionID assertionID) = 0;
    // Where the power manager can lose an assertion by itself (a lock held by a service that has
    // gone away and that nothing could replace), `onLost` is called on the main thread with its
    // identifier, which is unknown from then on. The default never loses one.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): a sink; overrides keep the callback.
    virtual void setOnAssertionLost(std::function<void(AssertionID)> onLost) { (void)onLost; }
    // Tells the power manager a person is active, which turns the displays on. Success may mean
    // only that the request is on its way.
    virtual PowerReturn declareUserActivity(std::string_view name, UserActivityType type,
                                            AssertionID& assertionID) = 0;
};

}  // namespace wakecup::platform
