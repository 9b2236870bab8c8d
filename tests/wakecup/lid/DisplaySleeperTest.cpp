// SPDX-License-Identifier: MIT
#include "wakecup/lid/DisplaySleeper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/FakeDisplayList.h"
#include "support/Fakes.h"
#include "wakecup/lid/LidTestSupport.h"

namespace wakecup::testing {
namespace {

using ::testing::ElementsAre;

// The flag marks the display as built in; external() is the counterpart with the flag false.
platform::OnlineDisplay builtIn() {
    return {"card0-eDP-1", true};
}
platform::OnlineDisplay external() {
    return {"card0-HDMI-A-1", false};
}

// A row for the display check. An empty optional stands for a list that could not be obtained, as
// opposed to an empty list; both must answer that there is no external display.
struct DisplayCase {
    const char* name;
    std::optional<std::vector<platform::OnlineDisplay>> online;
    bool external;
};

class DisplaySleeperDisplaysTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplaySleeperDisplaysTest, HasExternalDisplayLooksAtTheFirstSixteenOnlineDisplays) {
    auto displays = std::make_shared<FakeDisplayList>();
    displays->online = GetParam().online;
    // The helper path does not exist, which is fine here because looking at the displays runs no
    // command.
    DisplaySleeper sleeper("/nonexistent/wakecup-lid", displays,
                           std::make_shared<FakeUserActivity>());
    EXPECT_EQ(sleeper.hasExternalDisplay(), GetParam().external);
    EXPECT_EQ(displays->listRequests, 1);
}

// The position counts from zero, because that many built-in displays come first. With 15 the
// external one is sixteenth and the last to be looked at; with 16 it is seventeenth and goes
// unseen.
std::vector<platform::OnlineDisplay> builtInThenExternalAt(std::size_t position) {
    std::vector<platform::OnlineDisplay> displays(position, builtIn());
    displays.push_back(external());
    return displays;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplaySleeperDisplaysTest,
    ::testing::Values(DisplayCase{"built_in_only", std::vector{builtIn()}, false},
                      DisplayCase{"built_in_and_external", std::vector{builtIn(), external()},
                                  true},
                      DisplayCase{"external_only_lid_closed", std::vector{external()}, true},
                      DisplayCase{"none", std::vector<platform::OnlineDisplay>{}, false},
                      DisplayCase{"list_fails", std::nullopt, false},
                      DisplayCase{"external_sixteenth", builtInThenExternalAt(15), true},
                      DisplayCase{"external_seventeenth_unseen", builtInThenExternalAt(16), false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DisplaySleeperWake, DeclaresOneUserActivity) {
    auto activity = std::make_shared<FakeUserActivity>();
    DisplaySleeper sleeper("/nonexistent/wakecup-lid", std::make_shared<FakeDisplayList>(),
                           activity);
    sleeper.wakeDisplays();
    EXPECT_EQ(activity->declarations, std::vector<std::string>{"wakecup lid opened"});
}

// A fake lid helper that logs its arguments, then waits until the test creates "go".
constexpr const char* kFakeHelper = R"(#!/bin/sh
dir=$(dirname "$0")
echo "start $*" >> "$dir/log"
while [ ! -e "$dir/go" ]; do sleep 0.01; done
echo "end $*" >> "$dir/log"
)";

class DisplaySleeperCommandTest : public ::testing::Test {
  protected:
    // The script needs its execute permission to be run as a command. This body runs after the
    // members are initialised, so the sleeper is built before the file exists and needs it only
    // once a command starts.
    DisplaySleeperCommandTest() { writeFile(dir_ / "wakecup-lid", kFakeHelper, 0755); }
    std::vector<std::string> log() const { return readLines(dir_ / "log"); }

    // Declared before the sleeper, which takes its path from here. Destruction goes the other way
    // round, so the sleeper is gone before the directory object is.
    TempDir dir_;
    std::unique_ptr<DisplaySleeper> sleeper_ =
        std::make_unique<DisplaySleeper>(dir_ / "wakecup-lid", std::make_shared<FakeDisplayList>(),
                                         std::make_shared<FakeUserActivity>());
};

TEST_F(DisplaySleeperCommandTest, SleepReturnsAtOnceAndCommandsRunOneAfterAnother) {
    sleeper_->sleepDisplays();
    sleeper_->sleepDisplays();  // both returned while the first command is still waiting
    // One line means that the first helper has started and is waiting for "go", while the second
    // command has not begun.
    ASSERT_TRUE(eventually([&] { return log().size() == 1; }));
    // The file is never removed, so it lets both commands through. Each logs a start and an end,
    // which makes the four lines awaited next.
    writeFile(dir_ / "go", "");
    ASSERT_TRUE(eventually([&] { return log().size() == 4; }));
    // The order is the proof: commands that overlapped would put both start lines ahead of the
    // first end.
    EXPECT_THAT(log(), ElementsAre("start sleep-displays", "end sleep-displays",
                                   "start sleep-displays", "end sleep-displays"));
}

}  // namespace
}  // namespace wakecup::testing
