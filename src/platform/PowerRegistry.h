// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/MainQueue.h"

namespace wakecup::platform {

// A handle to an object of the power registry (a service or a notification registration).
// 0 is no object. Handles returned by the registry are owned by the caller: give each back once
// with `releaseObject`.
using RegistryHandle = std::uint32_t;
// 0 is success.
using RegistryReturn = std::int32_t;
inline constexpr RegistryReturn kRegistrySuccess = 0;
inline constexpr RegistryReturn kRegistryError = -1;

// The root power-management service and its lid property.
inline constexpr std::string_view kRootDomainClass = "IOPMrootDomain";
inline constexpr std::string_view kClamshellStateKey = "AppleClamshellState";
// The interest type of the general notifications a service sends.
inline constexpr std::string_view kGeneralInterest = "IOGeneralInterest";
// The message the root domain sends when the lid opened or closed. Its argument means nothing.
inline constexpr std::uint32_t kMessageClamshellStateChange = 0xE0034100;

// A property value as the registry stores it.
using RegistryValue = std::variant<bool, std::int64_t, std::string>;

// Receives the interest messages of one service: the message type and its argument.
using InterestCallback = std::function<void(std::uint32_t messageType, std::uintptr_t argument)>;

// Delivers interest callbacks. Destroying the port ends every delivery through it: no callback
// runs afterwards, not even one already on its way.
class NotificationPort {
  public:
    virtual ~NotificationPort() = default;
    // From now on every callback of this port runs on `queue` (the main queue).
    virtual void setDispatchQueue(std::shared_ptr<MainQueue> queue) = 0;
};

// The operating system's registry of power-management services.
class PowerRegistry {
  public:
    virtual ~PowerRegistry() = default;
    // A new handle to the service of class `className`, or 0 when there is none.
    virtual RegistryHandle copyMatchingService(std::string_view className) = 0;
    // The service's property `key`; absent when it has none.
    virtual std::optional<RegistryValue> createProperty(RegistryHandle service,
                                                        std::string_view key) = 0;
    // Gives back a handle. Releasing a registration ends its callbacks, including any on its way.
    virtual void releaseObject(RegistryHandle object) = 0;
    // A new port, or null when none can be made.
    virtual std::unique_ptr<NotificationPort> createNotificationPort() = 0;
    // Subscribes `callback` to the `interestType` messages of `service`, delivered through `port`.
    // On success writes the registration to `notification` and returns kRegistrySuccess.
    virtual RegistryReturn addInterestNotification(NotificationPort& port, RegistryHandle service,
                                                   std::string_view interestType,
                                                   InterestCallback callback,
                                                   RegistryHandle& notification) = 0;
};

}  // namespace wakecup::platform
