#pragma once

namespace wakecup::platform {

// The thermal state the operating system reports for the process, numbered as it numbers them.
enum class ThermalState : int { nominal = 0, fair = 1, serious = 2, critical = 3 };

// The current thermal state. When it changes, the source posts
// `notification::thermalStateDidChange` to the application's notification centre.
class ThermalStateSource {
  public:
    virtual ~ThermalStateSource() = default;
    // Always answers; called on the main thread.
    virtual ThermalState thermalState() const = 0;
};

}  // namespace wakecup::platform
