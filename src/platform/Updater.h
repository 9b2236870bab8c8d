// SPDX-License-Identifier: MIT
#pragma once

namespace wakecup::platform {

// The software-update framework's standard updater, with its own user interface.
class Updater {
  public:
    virtual ~Updater() = default;
    // Starts the updater; it schedules its own checks from then on.
    virtual void start() = 0;
    // Whether a user-requested check may be started now.
    virtual bool canCheckForUpdates() const = 0;
    // Runs a user-requested check; the updater reports the outcome to the user itself.
    virtual void checkForUpdates() = 0;
};

}  // namespace wakecup::platform
