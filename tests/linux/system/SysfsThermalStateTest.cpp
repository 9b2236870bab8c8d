// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <QCoreApplication>

#include <filesystem>
#include <memory>

#include "platform/NotificationCenter.h"
#include "platform/linux/system/SysfsThermalState.h"
#include "support/ScratchDirectory.h"

namespace wakecup::linux_backend {
namespace {

using platform::ThermalState;
using wakecup::testing::ScratchDirectory;

// Temperatures are in thousandths of a degree Celsius, as sysfs gives them: 80000 is 80 °C. An
// empty vector means the zone has no trip point of that kind.
ThermalZone zoneAt(long temperature, std::vector<long> passive, std::vector<long> critical,
                   std::vector<long> hot = {}) {
    ThermalZone zone;
    zone.name = "thermal_zone0";
    zone.temperature = temperature;
    zone.passiveTrips = std::move(passive);
    zone.criticalTrips = std::move(critical);
    zone.hotTrips = std::move(hot);
    return zone;
}

TEST(ThermalLevels, ThresholdsFromTripPoints) {
    struct Case {
        const char* what;
        ThermalZone zone;
        std::optional<long> fair, serious, critical;
    };
    // Serious starts at the lowest passive trip, or 15 °C below critical when there is none, and
    // fair 10 °C below serious. Critical starts 5 °C below the critical trip or at the hot trip,
    // whichever is lower. With only a critical trip of 100000 that gives 85000, 75000 and 95000. A
    // hot trip alone sets critical and leaves the other two unset.
    const Case cases[] = {
        {"passive and critical", zoneAt(0, {80000}, {100000}), 70000, 80000, 95000},
        {"lowest passive counts", zoneAt(0, {90000, 85000}, {100000}), 75000, 85000, 95000},
        {"critical only", zoneAt(0, {}, {100000}), 75000, 85000, 95000},
        {"hot below critical - 5", zoneAt(0, {}, {100000}, {90000}), 75000, 85000, 90000},
        {"hot above critical - 5", zoneAt(0, {}, {100000}, {98000}), 75000, 85000, 95000},
        {"hot only", zoneAt(0, {}, {}, {90000}), std::nullopt, std::nullopt, 90000},
        {"passive only", zoneAt(0, {60000}, {}), 50000, 60000, std::nullopt},
        {"no trips", zoneAt(0, {}, {}), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto limits = SysfsThermalState::thresholds(c.zone);
        EXPECT_EQ(limits.fair, c.fair) << c.what;
        EXPECT_EQ(limits.serious, c.serious) << c.what;
        EXPECT_EQ(limits.critical, c.critical) << c.what;
    }
}

TEST(ThermalLevels, LevelsAtAndAroundEachThresholdWhenRising) {
    // passive 80 °C, critical 100 °C: fair from 70, serious from 80, critical from 95.
    const std::pair<long, ThermalState> cases[] = {
        {20000, ThermalState::nominal},  {69999, ThermalState::nominal},
        {70000, ThermalState::fair},     {79999, ThermalState::fair},
        {80000, ThermalState::serious},  {94999, ThermalState::serious},
        {95000, ThermalState::critical}, {120000, ThermalState::critical},
    };
    // The previous level is nominal in every case, so the hysteresis plays no part and each level
    // begins exactly at its threshold: 69999 is nominal, 70000 is fair.
    for (const auto& [temperature, level] : cases) {
        EXPECT_EQ(SysfsThermalState::levelOf(zoneAt(temperature, {80000}, {100000}),
                                             ThermalState::nominal),
                  level)
            << temperature;
    }
}

TEST(ThermalLevels, HysteresisHoldsALevelThreeDegreesBelowItsThreshold) {
    struct Case {
        ThermalState previous;
        long temperature;
        ThermalState expected;
    };
    // A level already reached is kept down to 3000 below its threshold, inclusive. Critical starts
    // at 95000, so 92000 still holds it and 91999 falls to serious, whose own threshold of 80000
    // is still exceeded. The limits for serious and fair are 77000 and 67000 in the same way.
    const Case cases[] = {
        {ThermalState::critical, 92000, ThermalState::critical},
        {ThermalState::critical, 91999, ThermalState::serious},
        {ThermalState::serious, 77000, ThermalState::serious},
        {ThermalState::serious, 76999, ThermalState::fair},
        {ThermalState::fair, 67000, ThermalState::fair},
        {ThermalState::fair, 66999, ThermalState::nominal},
        // Climbing gets no head start.
        {ThermalState::fair, 79999, ThermalState::fair},
        {ThermalState::serious, 94999, ThermalState::serious},
        // A big drop goes straight down.
        {ThermalState::critical, 30000, ThermalState::nominal},
    };
    // The previous level is passed in by the caller, so levelOf() needs no memory and each case
    // stands alone.
    for (const auto& c : cases) {
        EXPECT_EQ(SysfsThermalState::levelOf(zoneAt(c.temperature, {80000}, {100000}), c.previous),
                  c.expected)
            << static_cast<int>(c.previous) << " at " << c.temperature;
    }
}

// Writes thermal zones into a scratch tree that the code under test reads as its root. Tests
// change the files and then call update() or thermalState() to have them read again.
class ThermalZonesTest : public ::testing::Test {
  protected:
    // Trip points are numbered from 0 in the order given, each with a type file and a temperature
    // file. The values are strings so that a test can also write text that is no number.
    void zone(int index, const std::string& temperature,
              const std::vector<std::pair<std::string, std::string>>& trips,
              const std::string& mode = "enabled") {
        const auto dir = "sys/class/thermal/thermal_zone" + std::to_string(index) + "/";
        root.write(dir + "temp", temperature + "\n");
        root.write(dir + "mode", mode + "\n");
        for (std::size_t i = 0; i < trips.size(); ++i) {
            root.write(dir + "trip_point_" + std::to_string(i) + "_type", trips[i].first + "\n");
            root.write(dir + "trip_point_" + std::to_string(i) + "_temp", trips[i].second + "\n");
        }
    }
    // Replaces the reading only. Mode and trip points stay, so the thresholds of the zone do not
    // move between two updates.
    void setTemperature(int index, const std::string& temperature) {
        root.write("sys/class/thermal/thermal_zone" + std::to_string(index) + "/temp",
                   temperature + "\n");
    }
    ScratchDirectory root;
};

TEST_F(ThermalZonesTest, ReadsEnabledReadableZonesAndTheirTrips) {
    // The active trip at 60000 must not show up in any of the three lists checked below.
    zone(0, "45000", {{"active", "60000"}, {"passive", "85000"}, {"critical", "105000"}});
    zone(1, "99000", {{"critical", "100000"}}, "disabled");
    zone(2, "garbage", {{"critical", "100000"}});
    // Zero and -273200 lie at or below any useful limit; the zone itself stays, with just its hot
    // trip.
    zone(3, "50000", {{"hot", "95000"}, {"critical", "0"}, {"passive", "-273200"}});
    // A zone whose temperature cannot be read at all.
    std::filesystem::create_directories(root.path() / "sys/class/thermal/thermal_zone4/temp");
    // Shares the directory with the zones but is not one of them.
    root.write("sys/class/thermal/cooling_device0/type", "Processor\n");

    const auto zones = SysfsThermalState::readZones(root.string());
    // Zones 0 and 3 remain. Zone 1 is disabled, zone 2 holds no number, and zone 4 has a directory
    // where the reading should be.
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].name, "thermal_zone0");
    EXPECT_EQ(zones[0].temperature, 45000);
    EXPECT_EQ(zones[0].passiveTrips, std::vector<long>{85000});
    EXPECT_EQ(zones[0].criticalTrips, std::vector<long>{105000});
    EXPECT_TRUE(zones[0].hotTrips.empty());
    EXPECT_EQ(zones[1].name, "thermal_zone3");
    EXPECT_EQ(zones[1].hotTrips, std::vector<long>{95000});
    EXPECT_TRUE(zones[1].criticalTrips.empty());  // placeholders are no trips
    EXPECT_TRUE(zones[1].passiveTrips.empty());
}

TEST_F(ThermalZonesTest, NoZonesIsNominal) {
    // Tests that pass false as the third argument drive the readings themselves through update()
    // and create no application. The polling test leaves the argument out and sets up an
    // application first.
    SysfsThermalState source(root.string(), nullptr, false);
    EXPECT_EQ(source.thermalState(), ThermalState::nominal);
    EXPECT_EQ(source.pollInterval(), SysfsThermalState::kIdleIntervalMs);
}

TEST_F(ThermalZonesTest, HottestZoneDecidesAndOnlyChangesArePosted) {
    zone(0, "40000", {{"passive", "80000"}, {"critical", "100000"}});
    zone(1, "40000", {{"critical", "90000"}});  // serious from 75, fair from 65
    auto center = std::make_shared<platform::NotificationCenter>();
    int posts = 0;
    // Counts the posts, so that a repeated level can be told from a changed one.
    center->addObserver(this, platform::notification::thermalStateDidChange, [&] { ++posts; });

    SysfsThermalState source(root.string(), center, false);
    EXPECT_EQ(source.thermalState(), ThermalState::nominal);
    EXPECT_EQ(posts, 0);

    // Zone 1 passes its fair threshold of 65000 but not serious at 75000, while zone 0 stays
    // nominal at 40000.
    setTemperature(1, "66000");
    source.update();
    EXPECT_EQ(source.thermalState(), ThermalState::fair);
    EXPECT_EQ(source.pollInterval(), SysfsThermalState::kWarmIntervalMs);
    EXPECT_EQ(posts, 1);

    source.update();  // same heat: nothing to say
    EXPECT_EQ(posts, 1);

    // Over the critical threshold of zone 0 at 95000. Zone 1 is still only fair, so the overall
    // level is the highest of the zones and not an average.
    setTemperature(0, "96000");
    source.update();
    EXPECT_EQ(source.thermalState(), ThermalState::critical);
    EXPECT_EQ(posts, 2);

    // Zone 0 cools within its hysteresis band and keeps critical.
    setTemperature(0, "93000");
    source.update();
    EXPECT_EQ(source.thermalState(), ThermalState::critical);
    EXPECT_EQ(posts, 2);

    // Zone 0 becomes unreadable: it no longer counts.
    std::filesystem::remove(root.path() / "sys/class/thermal/thermal_zone0/temp");
    source.update();
    EXPECT_EQ(source.thermalState(), ThermalState::fair);
    EXPECT_EQ(posts, 3);

    // Below 62000, the lower end of the fair band of zone 1 (65000 less 3000), so the level is
    // released.
    setTemperature(1, "61000");
    source.update();
    EXPECT_EQ(source.thermalState(), ThermalState::nominal);
    EXPECT_EQ(source.pollInterval(), SysfsThermalState::kIdleIntervalMs);
    EXPECT_EQ(posts, 4);
}

TEST_F(ThermalZonesTest, HysteresisIsKeptPerZone) {
    // Both zones have the same thresholds, fair from 70000 and serious from 80000, but start on
    // different sides of serious.
    zone(0, "81000", {{"passive", "80000"}, {"critical", "100000"}});
    zone(1, "78000", {{"passive", "80000"}, {"critical", "100000"}});
    SysfsThermalState source(root.string(), nullptr, false);
    EXPECT_EQ(source.thermalState(), ThermalState::serious);
    // Zone 0 cools into its band and stays serious; zone 1 never reached serious, so 78 °C is
    // only fair for it.
    setTemperature(0, "78000");
    source.update();
    EXPECT_EQ(source.thermalState(), ThermalState::serious);
    // This step tells the two apart. Zone 0 is now below 77000 and falls to fair. Zone 1 is still
    // at 78000, so if it were judged by a shared previous level of serious it would hold serious,
    // and the result would not be fair.
    setTemperature(0, "76000");
    source.update();
    EXPECT_EQ(source.thermalState(), ThermalState::fair);
}

// Timers need the application's event dispatcher.
void ensureApplication() {
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // must be static like the application itself.
    static int argc = 1;
    static char name[] = "system_sysfs_test";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so an existing one is used.
    if (QCoreApplication::instance() == nullptr) {
        static QCoreApplication application(argc, argv);
    }
}

TEST_F(ThermalZonesTest, PollsOnlyWhileWatchedAndOnlyWithZones) {
    ensureApplication();
    {
        // Built while the tree has no zones, and destroyed before zone 0 is written below.
        SysfsThermalState noZones(root.string(), nullptr);
        noZones.setWatching(true);
        EXPECT_FALSE(noZones.isPolling()) << "nothing could ever change";
    }
    zone(0, "40000", {{"passive", "80000"}, {"critical", "100000"}});
    // A new source is needed to go with the zone just written; this one has something to poll.
    SysfsThermalState source(root.string(), nullptr);
    EXPECT_FALSE(source.isPolling()) << "nobody watches yet";
    source.setWatching(true);
    EXPECT_TRUE(source.isPolling());
    source.setWatching(false);
    EXPECT_FALSE(source.isPolling());
}

TEST_F(ThermalZonesTest, UnwatchedReadsOnDemandAndPostsNoChangeLater) {
    zone(0, "40000", {{"passive", "80000"}, {"critical", "100000"}});
    auto center = std::make_shared<platform::NotificationCenter>();
    int posts = 0;
    center->addObserver(this, platform::notification::thermalStateDidChange, [&] { ++posts; });
    SysfsThermalState source(root.string(), center, false);

    // Nobody watches yet, so no poll has seen this rise from 40000.
    setTemperature(0, "85000");
    EXPECT_EQ(source.thermalState(), ThermalState::serious);  // read now, not at the last poll
    // The level already known when watching begins is the baseline, and only later differences are
    // posted.
    source.setWatching(true);
    source.update();
    EXPECT_EQ(posts, 0) << "it got hot while nobody watched: no change to report now";

    // While watched, thermalState() does not read the files. The new heat shows only after the
    // next update(), which also posts it, so observers and callers see the change together.
    setTemperature(0, "96000");
    EXPECT_EQ(source.thermalState(), ThermalState::serious) << "watched: the last poll's level";
    source.update();
    EXPECT_EQ(source.thermalState(), ThermalState::critical);
    EXPECT_EQ(posts, 1);
}

}  // namespace
}  // namespace wakecup::linux_backend
