// SPDX-License-Identifier: MIT
#pragma once

namespace wakecup::platform {

// The thermal state the operating system reports for the process, numbered as it numbers them.
enum class ThermalState : int { nominal = 0, fair = 1, serious = 2, critical = 3 };

// The current thermal state. While watching, the source posts
// `notification::thermalStateDidChange` to the application's notification centre when it
// changes.
class ThermalStateSource {
  public:
    virtual ~ThermalStateSource() = default;
    // Always answers, also while not watching; called on the main thread.
    virtual ThermalState thermalState() const = 0;
    // Whether changes are wanted now. A source that has to look for them (a poll) looks only
    // while they are; a change that happened while nobody watched is not posted afterwards.
    virtual void setWatching(bool watching) = 0;
};

}  // namespace wakecup::platform
