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

struct DisplayCase {
    const char* name;
    std::vector<platform::DisplayID> online;
    std::set<platform::DisplayID> builtIn;
    platform::DisplayError status;
    std::optional<std::uint32_t> reportedCount;
    bool external;
};

class DisplaySleeperDisplaysTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplaySleeperDisplaysTest, HasExternalDisplayLooksAtTheFirstSixteenOnlineDisplays) {
    auto displays = std::make_shared<FakeDisplayList>();
    displays->online = GetParam().online;
    displays->builtIn = GetParam().builtIn;
    displays->status = GetParam().status;
    displays->reportedCount = GetParam().reportedCount;
    DisplaySleeper sleeper("/nonexistent/wakecup-lid", displays,
                           std::make_shared<FakeUserActivity>());
    EXPECT_EQ(sleeper.hasExternalDisplay(), GetParam().external);
    EXPECT_LE(displays->builtinQueries.size(), 16u);
}

std::vector<platform::DisplayID> builtInThenExternalAt(std::size_t position) {
    std::vector<platform::DisplayID> ids(position, 1);
    ids.push_back(2);
    return ids;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplaySleeperDisplaysTest,
    ::testing::Values(
        DisplayCase{"built_in_only", {1}, {1}, platform::kDisplaySuccess, std::nullopt, false},
        DisplayCase{
            "built_in_and_external", {1, 2}, {1}, platform::kDisplaySuccess, std::nullopt, true},
        DisplayCase{
            "external_only_lid_closed", {2}, {1}, platform::kDisplaySuccess, std::nullopt, true},
        DisplayCase{"none", {}, {1}, platform::kDisplaySuccess, std::nullopt, false},
        DisplayCase{"list_fails", {1, 2}, {1}, platform::kDisplayFailure, std::nullopt, false},
        DisplayCase{"external_sixteenth",
                    builtInThenExternalAt(15),
                    {1},
                    platform::kDisplaySuccess,
                    std::nullopt,
                    true},
        DisplayCase{"external_seventeenth_unseen",
                    builtInThenExternalAt(16),
                    {1},
                    platform::kDisplaySuccess,
                    17u,
                    false},
        DisplayCase{"count_below_list", {1, 2}, {1}, platform::kDisplaySuccess, 1u, false}),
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
    DisplaySleeperCommandTest() { writeFile(dir_ / "wakecup-lid", kFakeHelper, 0755); }
    std::vector<std::string> log() const { return readLines(dir_ / "log"); }

    TempDir dir_;
    std::unique_ptr<DisplaySleeper> sleeper_ =
        std::make_unique<DisplaySleeper>(dir_ / "wakecup-lid", std::make_shared<FakeDisplayList>(),
                                         std::make_shared<FakeUserActivity>());
};

TEST_F(DisplaySleeperCommandTest, SleepReturnsAtOnceAndCommandsRunOneAfterAnother) {
    sleeper_->sleepDisplays();
    sleeper_->sleepDisplays();  // both returned while the first command is still waiting
    ASSERT_TRUE(eventually([&] { return log().size() == 1; }));
    writeFile(dir_ / "go", "");
    ASSERT_TRUE(eventually([&] { return log().size() == 4; }));
    EXPECT_THAT(log(), ElementsAre("start sleep-displays", "end sleep-displays",
                                   "start sleep-displays", "end sleep-displays"));
}

}  // namespace
}  // namespace wakecup::testing
