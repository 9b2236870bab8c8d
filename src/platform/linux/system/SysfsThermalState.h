// SPDX-License-Identifier: MIT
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
// level across the enabled zones, read from their trip points. While watching, and only when
// there are zones, it is polled with a timer on the main thread and a change of level posts
// `notification::thermalStateDidChange` there. Otherwise nothing wakes up: the zones are read
// when the state is asked for.
class SysfsThermalState final : public platform::ThermalStateSource {
  public:
    static constexpr int kIdleIntervalMs = 5000;
    static constexpr int kWarmIntervalMs = 2000;  // at fair or above
    static constexpr long kHysteresis = 3000;

    // Reads the zones once at once. With `poll`, watching polls them on a main-thread timer;
    // without, only update() reads them again.
    SysfsThermalState(std::string root, std::shared_ptr<platform::NotificationCenter> center,
                      bool poll = true);

    // The last level polled while watching; read afresh otherwise.
    platform::ThermalState thermalState() const override;
    void setWatching(bool watching) override;

    // Reads every zone again; posts the change notification when the level changed.
    void update();
    // The interval the poll uses at the current level, in milliseconds.
    int pollInterval() const;
    // Whether the poll's timer is armed.
    bool isPolling() const;

    // The enabled, readable zones under `root`; zones that cannot be read are left out.
    static std::vector<ThermalZone> readZones(const std::string& root);
    static ThermalThresholds thresholds(const ThermalZone& zone);
    // The zone's level at its temperature, given the level it had before: a level is left only
    // once the temperature is kHysteresis below the point where it was entered.
    static platform::ThermalState levelOf(const ThermalZone& zone, platform::ThermalState previous);

  private:
    // Reads every zone and returns whether the level changed; posts nothing.
    bool read() const;

    std::string root_;
    std::shared_ptr<platform::NotificationCenter> center_;
    bool poll_;
    bool watching_ = false;
    // Refreshed by on-demand reads too, which are not changes anyone watches for.
    mutable platform::ThermalState level_ = platform::ThermalState::nominal;
    mutable std::map<std::string, platform::ThermalState> zoneLevels_;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace wakecup::linux_backend
