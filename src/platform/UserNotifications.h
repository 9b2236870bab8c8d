// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

namespace wakecup::platform {

struct NotificationRequest {
    std::string identifier;
    std::string title;
    std::string body;
};

enum class AuthorizationOption : unsigned { alert = 1u << 2 };

// The desktop's user-notification service.
class UserNotifications {
  public:
    virtual ~UserNotifications() = default;
    // `completion` may run on any thread.
    virtual void requestAuthorization(AuthorizationOption options,
                                      std::function<void(bool granted)> completion) = 0;
    // Delivers at once; failures are not reported.
    virtual void add(const NotificationRequest& request) = 0;
};

}  // namespace wakecup::platform
