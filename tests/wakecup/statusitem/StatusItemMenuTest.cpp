// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "wakecup/Selectors.h"
#include "wakecup/StatusItemMenu.h"

namespace wakecup {
namespace {

using Mode = SleepState::Mode;
using platform::MenuItemKind;
using platform::RepresentedObject;

// Checks the texts and rows of the status item's menu against a fixed present moment, so no clock
// is involved and the results do not depend on when the tests run. Two tables pin down how a
// number of seconds left turns into text and when that text next changes. The layout test then
// feeds mode, availability flags, deadline and update permission into the menu builder and
// compares each built item with a hand-written row. Those expected rows are put together from
// shared top, preset and bottom blocks, so a change to one block affects several cases at once.
const platform::Date kNow = platform::Date(platform::Seconds(1'800'000'000.0));

// A negative argument gives a moment already past, which the tables use for deadlines that have
// run out.
platform::Date in(double seconds) {
    return kNow + platform::Seconds(seconds);
}

// The seconds are first rounded to a whole number, and only then cut down to full minutes. So
// 3599.5 becomes 3600 and reads "1h", while 119.4 becomes 119 and reads "1m". Zero minutes are
// left out after an hour, and the text does not go below "1m", even for a passed deadline.
TEST(StatusItemMenuTest, RemainingTextRoundsToWholeMinutesAndHours) {
    const std::pair<double, const char*> cases[] = {
        {59, "1m"},      {150, "2m"},      {3599, "59m"},      {3599.5, "1h"}, {3659, "1h"},
        {3660, "1h 1m"}, {5400, "1h 30m"}, {86400, "24h"},     {-30, "1m"},    {0, "1m"},
        {119.4, "1m"},   {120, "2m"},      {7199.4, "1h 59m"}, {7200, "2h"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(StatusItemMenu::remainingText(in(seconds), kNow), text) << seconds;
    }
}

// Because of the rounding to whole seconds, a text gives way half a second before a full minute is
// reached. With 600 seconds left the text is "10m" until 599.5 are left; with 599.4 it is already
// "9m", which lasts until 539.5. From 119.5 down the table expects no further change.
TEST(StatusItemMenuTest, NextTextChangeIsWhereTheTextFirstReadsDifferently) {
    // Seconds left now -> seconds left at the next change (none: "1m" for good).
    const std::pair<double, std::optional<double>> cases[] = {
        {600, 599.5},   {599.6, 599.5},        {599.4, 539.5},     {3600, 3599.5},
        {3610, 3599.5}, {86400, 86399.5},      {180, 179.5},       {150, 119.5},
        {119.6, 119.5}, {119.5, std::nullopt}, {60, std::nullopt}, {-30, std::nullopt},
    };
    for (const auto& [seconds, changeAt] : cases) {
        const auto change = StatusItemMenu::nextTextChange(in(seconds), kNow);
        // Must stop the test on a mismatch: past the continue below, both optionals are read
        // without another check.
        ASSERT_EQ(change.has_value(), changeAt.has_value()) << seconds;
        if (!change) {
            continue;
        }
        // The subtraction turns the returned date back into seconds left, the unit of the table.
        // Dates this large carry rounding errors in their fractions, hence a tolerance instead of
        // equality.
        EXPECT_NEAR((in(seconds) - *change).count(), *changeAt, 1e-6) << seconds;
        // The text holds until then and differs just after.
        const auto before = StatusItemMenu::remainingText(in(seconds), kNow);
        // The probes stand 0.01 seconds to either side of the change, clear of the exact half
        // second where the rounding tips. For 600 they see 599.51 left, still "10m", and 599.49
        // left, now "9m".
        EXPECT_EQ(StatusItemMenu::remainingText(in(seconds), *change - platform::Seconds(0.01)),
                  before)
            << seconds;
        EXPECT_NE(StatusItemMenu::remainingText(in(seconds), *change + platform::Seconds(0.01)),
                  before)
            << seconds;
    }
}

// One expected row of the built menu.
struct Row {
    MenuItemKind kind = MenuItemKind::item;
    std::string title{};
    std::string action{};
    // Left alone, this holds the variant's first alternative, which is what rows without an object
    // expect.
    RepresentedObject object{};
    bool isOn = false;
    bool isEnabled = true;
};

// The remaining defaults count too: a separator is expected with an empty title and action,
// switched off but enabled.
Row separator() {
    return {.kind = MenuItemKind::separator};
}
Row header(std::string title) {
    return {.kind = MenuItemKind::sectionHeader, .title = std::move(title)};
}

// The seconds are doubles on purpose. The layout test compares the kind of value as well as its
// size, and the controller ignores a preset that carries an integer.
std::vector<Row> presets() {
    std::vector<Row> rows;
    const std::pair<const char*, double> table[] = {
        {"5 min", 300},    {"15 min", 900},    {"30 min", 1800},    {"1 hour", 3600},
        {"2 hours", 7200}, {"6 hours", 21600}, {"12 hours", 43200}, {"24 hours", 86400}};
    for (const auto& [title, seconds] : table) {
        rows.push_back(
            Row{.title = title, .action = selectors::kKeepAwakeForPreset, .object = seconds});
    }
    return rows;
}

struct LayoutCase {
    const char* name;
    Mode mode;
    // Counted from kNow; no value means that the menu is built without a deadline.
    std::optional<double> secondsLeft;
    bool keepAwakeAvailable;
    bool closedLidAvailable;
    bool canCheckForUpdates;
    std::vector<Row> rows;
};

std::vector<LayoutCase> layoutCases() {
    // A std::string and not a literal, so that the titles below can be joined with +.
    const std::string dash = " \u2014 ";
    // The two flags are the expected check marks of the cycle entries. The numbers 1 and 2 must be
    // 64-bit integers, since another integer type would pick a different variant alternative or
    // not match.
    auto top = [](std::string status, bool a, bool b) {
        return std::vector<Row>{Row{.title = std::move(status), .isEnabled = false}, separator(),
                                header("Cycle through"),
                                Row{.title = "Keep Awake",
                                    .action = selectors::kToggleModeAvailability,
                                    .object = std::int64_t{1},
                                    .isOn = a},
                                Row{.title = "Keep Awake (closed lid)",
                                    .action = selectors::kToggleModeAvailability,
                                    .object = std::int64_t{2},
                                    .isOn = b}};
    };
    auto bottom = [](bool canCheck) {
        return std::vector<Row>{separator(),
                                Row{.title = "Check for Updates...",
                                    .action = selectors::kCheckForUpdates,
                                    .isEnabled = canCheck},
                                Row{.title = "Quit wakecup", .action = selectors::kQuit}};
    };
    auto join = [](std::initializer_list<std::vector<Row>> parts) {
        std::vector<Row> all;
        for (const auto& p : parts) {
            all.insert(all.end(), p.begin(), p.end());
        }
        return all;
    };
    // The first case has ten minutes left but mode off: neither the status line nor the rows may
    // mention the deadline, and the whole timer block is missing. In the other cases exactly one
    // of "Indefinitely" and "Timer" is checked, depending on whether there is a deadline.
    return {
        {.name = "off, a stray deadline",
         .mode = Mode::off,
         .secondsLeft = 600,
         .keepAwakeAvailable = true,
         .closedLidAvailable = false,
         .canCheckForUpdates = false,
         .rows = join({top("Sleeping normally", true, false), bottom(false)})},
        {.name = "keepAwake, no deadline",
         .mode = Mode::keepAwake,
         .secondsLeft = std::nullopt,
         .keepAwakeAvailable = true,
         .closedLidAvailable = true,
         .canCheckForUpdates = true,
         .rows = join({top("Keep Awake", true, true),
                       {separator(),
                        Row{.title = "Indefinitely",
                            .action = selectors::kKeepAwakeIndefinitely,
                            .isOn = true},
                        Row{.title = "Timer", .isEnabled = false}},
                       presets(),
                       bottom(true)})},
        {.name = "keepAwake, 10 minutes",
         .mode = Mode::keepAwake,
         .secondsLeft = 600,
         .keepAwakeAvailable = false,
         .closedLidAvailable = true,
         .canCheckForUpdates = false,
         .rows =
             join({top("Keep Awake" + dash + "10m left", false, true),
                   {separator(),
                    Row{.title = "Indefinitely", .action = selectors::kKeepAwakeIndefinitely},
                    Row{.title = "Timer" + dash + "10m left", .isOn = true, .isEnabled = false}},
                   presets(),
                   bottom(false)})},
        {.name = "closed lid, 90 minutes",
         .mode = Mode::keepAwakeClosedLid,
         .secondsLeft = 5400,
         .keepAwakeAvailable = true,
         .closedLidAvailable = true,
         .canCheckForUpdates = false,
         .rows =
             join({top("Keep Awake (closed lid)" + dash + "1h 30m left", true, true),
                   {separator(),
                    Row{.title = "Indefinitely", .action = selectors::kKeepAwakeIndefinitely},
                    Row{.title = "Timer" + dash + "1h 30m left", .isOn = true, .isEnabled = false}},
                   presets(),
                   bottom(false)})},
    };
}

struct NullTarget : platform::ActionTarget {
    void performAction(std::string_view, const platform::MenuItem&) override {}
};

TEST(StatusItemMenuTest, LayoutMatchesTheStateItemByItem) {
    // Kept in a local because the items refer to their target weakly; without an owner here,
    // lock() would return null.
    auto target = std::make_shared<NullTarget>();
    for (const auto& c : layoutCases()) {
        SleepState state;
        state.mode = c.mode;
        state.keepAwakeAvailable = c.keepAwakeAvailable;
        state.keepAwakeClosedLidAvailable = c.closedLidAvailable;
        std::optional<platform::Date> until;
        if (c.secondsLeft) {
            until = in(*c.secondsLeft);
        }
        const auto menu = StatusItemMenu(state, until, c.canCheckForUpdates, kNow).build(target);
        // Guards the indexing below, which uses one index for both lists.
        ASSERT_EQ(menu.items.size(), c.rows.size()) << c.name;
        // Counts written out by hand, as a check on the row helpers themselves: 5 top rows and 3
        // bottom rows make 8, and 3 timer rows plus 8 presets bring that to 19.
        EXPECT_EQ(menu.items.size(), c.mode == Mode::off ? 8u : 19u) << c.name;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const auto& got = menu.items[i];
            const auto& want = c.rows[i];
            SCOPED_TRACE(std::string(c.name) + ", item " + std::to_string(i + 1));
            EXPECT_EQ(got.kind, want.kind);
            EXPECT_EQ(got.title, want.title);
            EXPECT_EQ(got.action, want.action);
            // Comparing the variants would fail on a different kind too; the separate index check
            // shows whether the kind or only the value is wrong.
            EXPECT_EQ(got.representedObject.index(), want.object.index());
            EXPECT_EQ(got.representedObject, want.object);
            EXPECT_EQ(got.isOn, want.isOn);
            EXPECT_EQ(got.isEnabled, want.isEnabled);
            EXPECT_EQ(got.keyEquivalent, got.title == "Quit wakecup" ? "q" : "");
            // Holds for separators, headers and disabled rows as well, not just for those with an
            // action.
            EXPECT_EQ(got.target.lock(), target);
        }
    }
}

}  // namespace
}  // namespace wakecup
