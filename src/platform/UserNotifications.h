// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace wakecup::platform {

struct NotificationRequest {
    std::string identifier;
    std::string title;
    std::string body;
};

// The desktop's user-notification service.
class UserNotifications {
  public:
    virtual ~UserNotifications() = default;
    // Asks once, at start, to be allowed to show notifications (banners only: no sound, no
    // badge). The answer changes nothing, so there is none to wait for.
    virtual void requestPermission() = 0;
    // Delivers at once; failures are not reported.
    virtual void add(const NotificationRequest& request) = 0;
};

}  // namespace wakecup::platform
