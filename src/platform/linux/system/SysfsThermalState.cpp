// SPDX-License-Identifier: MIT
#include "platform/linux/system/SysfsThermalState.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

namespace wakecup::linux_backend {
namespace {

namespace fs = std::filesystem;
using platform::ThermalState;

// Derives one heat level from the kernel's thermal zones: readZones() collects temperatures and
// trip points, thresholds() turns the trips into limits, and levelOf() compares the two, given the
// zone's previous level. read() keeps the hottest result, and update() adds the timer adjustment
// and the notification. setWatching() decides whether a timer drives update() or thermalState()
// reads on demand. Both ways share the stored levels, so a read on demand also moves the
// hysteresis.
std::optional<std::string> readLine(const fs::path& path) {
    std::ifstream in(path);
    std::string value;
    if (!in || !std::getline(in, value)) {
        return std::nullopt;
    }
    while (!value.empty() &&
           (value.back() == '\n' || value.back() == ' ' || value.back() == '\r')) {
        value.pop_back();
    }
    return value;
}

// The number must fill the whole line: from_chars stops at the first other character, so "45000x"
// gives nothing rather than 45000. A value too large for long gives nothing too.
std::optional<long> readNumber(const fs::path& path) {
    const auto text = readLine(path);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    long value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<long> lowest(const std::vector<long>& values) {
    if (values.empty()) {
        return std::nullopt;
    }
    return *std::min_element(values.begin(), values.end());
}

}  // namespace

SysfsThermalState::SysfsThermalState(std::string root,
                                     std::shared_ptr<platform::NotificationCenter> center,
                                     bool poll)
    : root_(std::move(root)), center_(std::move(center)), poll_(poll) {
    // The level starts at nominal, so a machine that is already warm counts as a change here and
    // posts at once if there is a centre.
    update();
}

ThermalState SysfsThermalState::thermalState() const {
    if (!watching_) {
        read();
    }
    return level_;
}

void SysfsThermalState::setWatching(bool watching) {
    if (watching == watching_) {
        return;
    }
    watching_ = watching;
    timer_.reset();
    if (!watching) {
        return;
    }
    // Start from the level as it is now: what changed while nobody watched is no change.
    read();
    if (!poll_ || zoneLevels_.empty()) {
        return;  // no zones, nothing that could ever change
    }
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::CoarseTimer);
    // The lambda may hold a bare this: the timer is a member, so it cannot fire after the object
    // is gone.
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { update(); });
    timer_->start(pollInterval());
}

int SysfsThermalState::pollInterval() const {
    return level_ >= ThermalState::fair ? kWarmIntervalMs : kIdleIntervalMs;
}

bool SysfsThermalState::isPolling() const {
    return timer_ && timer_->isActive();
}

void SysfsThermalState::update() {
    if (!read()) {
        return;
    }
    // Set only when it differs, because setInterval() restarts a running countdown. Going from
    // nominal to fair shortens it from 5000 to 2000 ms; going from fair to serious leaves it
    // alone.
    if (timer_ && timer_->interval() != pollInterval()) {
        timer_->setInterval(pollInterval());
    }
    if (center_) {
        center_->post(platform::notification::thermalStateDidChange);
    }
}

bool SysfsThermalState::read() const {
    std::map<std::string, ThermalState> levels;
    ThermalState hottest = ThermalState::nominal;
    for (const auto& zone : readZones(root_)) {
        const auto previous = zoneLevels_.find(zone.name);
        const auto level =
            levelOf(zone, previous == zoneLevels_.end() ? ThermalState::nominal : previous->second);
        levels[zone.name] = level;
        // Taking the maximum needs the enum to run from coolest to hottest, as do the comparisons
        // in pollInterval() and levelOf().
        hottest = std::max(hottest, level);
    }
    // Stored even when the hottest level is unchanged, because each zone's hysteresis needs its
    // own last level. A zone missing from this read is forgotten and starts from nominal if it
    // returns.
    zoneLevels_ = std::move(levels);
    if (hottest == level_) {
        return false;
    }
    level_ = hottest;
    return true;
}

std::vector<ThermalZone> SysfsThermalState::readZones(const std::string& root) {
    std::vector<ThermalZone> zones;
    std::error_code error;
    const fs::path directory = fs::path(root) / "sys/class/thermal";
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const auto name = it->path().filename().string();
        if (!name.starts_with("thermal_zone")) {
            continue;
        }
        const auto mode = readLine(it->path() / "mode");
        if (mode && *mode == "disabled") {
            continue;
        }
        const auto temperature = readNumber(it->path() / "temp");
        if (!temperature) {
            continue;  // unreadable: no opinion about the heat
        }
        ThermalZone zone;
        zone.name = name;
        zone.temperature = *temperature;
        for (int trip = 0;; ++trip) {
            const auto prefix = it->path() / ("trip_point_" + std::to_string(trip));
            const auto type = readLine(prefix.string() + "_type");
            // The first missing type file ends the scan, so trips are found only while their
            // numbers run from 0 without a gap.
            if (!type) {
                break;
            }
            const auto at = readNumber(prefix.string() + "_temp");
            if (!at || *at <= 0) {
                continue;  // firmware placeholders are zero or negative
            }
            if (*type == "hot") {
                zone.hotTrips.push_back(*at);
            } else if (*type == "critical") {
                zone.criticalTrips.push_back(*at);
            } else if (*type == "passive") {
                zone.passiveTrips.push_back(*at);
            }
        }
        zones.push_back(std::move(zone));
    }
    std::sort(zones.begin(), zones.end(),
              [](const ThermalZone& a, const ThermalZone& b) { return a.name < b.name; });
    return zones;
}

ThermalThresholds SysfsThermalState::thresholds(const ThermalZone& zone) {
    ThermalThresholds result;
    const auto hot = lowest(zone.hotTrips);
    const auto critical = lowest(zone.criticalTrips);
    // The lower candidate wins: hot 95000 and critical 98000 give min(95000, 93000) = 93000, so
    // the level is reached at least 5 degrees before the critical trip.
    if (hot && critical) {
        result.critical = std::min(*hot, *critical - 5000);
    } else if (hot) {
        result.critical = hot;
    } else if (critical) {
        result.critical = *critical - 5000;
    }
    // Without a passive trip, a critical trip of 100000 gives serious at 85000 and fair at 75000.
    // A zone with only hot trips gets neither limit.
    if (const auto passive = lowest(zone.passiveTrips)) {
        result.serious = passive;
    } else if (critical) {
        result.serious = *critical - 15000;
    }
    if (result.serious) {
        result.fair = *result.serious - 10000;
    }
    return result;
}

ThermalState SysfsThermalState::levelOf(const ThermalZone& zone, ThermalState previous) {
    const auto limits = thresholds(zone);
    const std::pair<ThermalState, std::optional<long>> levels[] = {
        {ThermalState::critical, limits.critical},
        {ThermalState::serious, limits.serious},
        {ThermalState::fair, limits.fair},
    };
    for (const auto& [level, threshold] : levels) {
        if (!threshold) {
            continue;
        }
        // Levels are tried from critical down, and those at or below the previous one get the
        // margin. With serious at 85000, a zone at 83000 stays serious if it was serious (83000 >=
        // 82000), but coming from fair it must reach 85000.
        const long enter = level <= previous ? *threshold - kHysteresis : *threshold;
        if (zone.temperature >= enter) {
            return level;
        }
    }
    return ThermalState::nominal;
}

}  // namespace wakecup::linux_backend
