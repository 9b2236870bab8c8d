#pragma once

#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/ThermalState.h"

namespace wakecup::linux_backend {

// One thermal zone as sysfs shows it, temperatures in millidegrees Celsius.
struct ThermalZone {
    std::string name;
    long temperature = 0;
    std::vector<long> hotTrips;
    std::vector<long> criticalTrips;
    std::vector<long> passiveTrips;
};

// The temperatures at which a zone reaches each level; absent when the zone gives no basis.
struct ThermalThresholds {
    std::optional<long> fair;
    std::optional<long> serious;
    std::optional<long> critical;
};

// The thermal state from the kernel's thermal zones under <root>/sys/class/thermal: the hottest
// level across the enabled zones, read from their trip points. Polled with a timer on the main
// thread; when the level changes it posts `notification::thermalStateDidChange` there.
class SysfsThermalState final : public platform::ThermalStateSource {
  public:
    static constexpr int kIdleIntervalMs = 5000;
    static constexpr int kWarmIntervalMs = 2000;  // at fair or above
    static constexpr long kHysteresis = 3000;

    // Reads the zones once at once. With `poll`, keeps reading them on a main-thread timer.
    SysfsThermalState(std::string root, std::shared_ptr<platform::NotificationCenter> center,
                      bool poll = true);

    platform::ThermalState thermalState() const override { return level_; }

    // Reads every zone again; posts the change notification when the level changed.
    void update();
    // The current polling interval in milliseconds, or 0 when not polling.
    int pollInterval() const;

    // The enabled, readable zones under `root`; zones that cannot be read are left out.
    static std::vector<ThermalZone> readZones(const std::string& root);
    static ThermalThresholds thresholds(const ThermalZone& zone);
    // The zone's level at its temperature, given the level it had before: a level is left only
    // once the temperature is kHysteresis below the point where it was entered.
    static platform::ThermalState levelOf(const ThermalZone& zone, platform::ThermalState previous);

  private:
    std::string root_;
    std::shared_ptr<platform::NotificationCenter> center_;
    platform::ThermalState level_ = platform::ThermalState::nominal;
    std::map<std::string, platform::ThermalState> zoneLevels_;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace wakecup::linux_backend
