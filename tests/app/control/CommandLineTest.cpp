// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "app/cli/CommandLine.h"
#include "app/cli/Duration.h"

namespace wakecup::cli {
namespace {

// Checks how program arguments become a decision, looking at returned values without running any
// command. isCommandLine comes first and separates commands from a plain tray start. Commands go
// on to parseCommandLine, which yields either a Command or a UsageError, while tray starts go to
// checkStartOptions, which yields an error text or nothing. Durations, as used by "on", are read
// by parseDuration into whole seconds and written back by formatDuration. The functions are tested
// through tables of input and expected result, and the tests share no state.
TEST(DurationTest, ReadsHoursMinutesAndSecondsInOrder) {
    // The parts add up: 1h30m15s is 3600 + 1800 + 15 = 5415. A zero part is accepted beside a
    // non-zero one, as in 0h5m, and leading zeros do not switch to octal: 008m is 8 * 60 = 480.
    const struct {
        const char* text;
        std::int64_t seconds;
    } cases[] = {
        {"90s", 90},  {"15m", 900},  {"2h", 7200},  {"1h30m", 5400},        {"1h30m15s", 5415},
        {"1m1s", 61}, {"0h5m", 300}, {"008m", 480}, {"8784h", 8784 * 3600},  // 366 days, the
                                                                             // longest
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseDuration(c.text), c.seconds) << c.text;
    }
}

TEST(DurationTest, RefusesEverythingElse) {
    // A number needs a unit, units are lower case, and each may occur once, in falling order, so
    // 30m1h and 1h1h fail. Zero parts are allowed but a total of zero is not. 8785h is one hour
    // over the longest duration, and the twenty-digit number does not fit 64 bits: it has to be
    // refused, not wrapped into some valid value.
    for (const char* text : {"",
                             "90",
                             "m",
                             "h1",
                             "1.5h",
                             "-5m",
                             "+5m",
                             "5 m",
                             "5M",
                             "1d",
                             "30m1h",
                             "1h1h",
                             "5m5s5m",
                             "0s",
                             "0h0m",
                             "8785h",
                             "99999999999999999999s",
                             "1h ",
                             "1hh",
                             "15min"}) {
        // The quotes make the empty text and the trailing space of "1h " visible in a failure
        // message.
        EXPECT_EQ(parseDuration(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(DurationTest, FormatsWhatItReadsBack) {
    // The values sit on both sides of the unit boundaries. 3605 has no minutes between its hour
    // and its seconds, and 86399 is 23h59m59s, with each part at its highest.
    for (const std::int64_t seconds : {1LL, 59LL, 60LL, 61LL, 3600LL, 3605LL, 5400LL, 86399LL}) {
        EXPECT_EQ(parseDuration(formatDuration(seconds)), seconds) << seconds;
    }
    // The round trip above would accept any spelling that parses, so these two fix the form. Zero
    // parts are left out: 7205 is 2 * 3600 + 5 and becomes 2h5s, not 2h0m5s.
    EXPECT_EQ(formatDuration(5400), "1h30m");
    EXPECT_EQ(formatDuration(7205), "2h5s");
}

TEST(CommandLineTest, OnlyWordsAndHelpAreCommands) {
    using Args = std::vector<std::string>;
    EXPECT_FALSE(isCommandLine(Args{}));  // a plain start stays a plain start
    // The value "offscreen" looks like a word, but behind an option it does not turn a tray start
    // into a command.
    EXPECT_FALSE(isCommandLine(Args{"-platform", "offscreen"}));
    EXPECT_TRUE(isCommandLine(Args{"--help"}));
    EXPECT_TRUE(isCommandLine(Args{"-h"}));
    EXPECT_TRUE(isCommandLine(Args{"--version"}));
    EXPECT_TRUE(isCommandLine(Args{"status"}));
    // An unknown word still counts as a command, so it reaches parseCommandLine and is reported
    // there instead of starting the tray.
    EXPECT_TRUE(isCommandLine(Args{"bogus"}));
}

// Fields other than the verb keep their defaults. As whole commands are compared, a parser that
// sets a field nobody asked for fails as well.
Command make(Verb verb) {
    Command command;
    command.verb = verb;
    return command;
}

TEST(CommandLineTest, ParsesEachCommand) {
    auto onFor = make(Verb::on);
    onFor.seconds = 5400;
    auto closedLid = make(Verb::on);
    closedLid.closedLid = true;
    auto closedLidFor = closedLid;
    closedLidFor.seconds = 900;
    auto json = make(Verb::status);
    json.json = true;
    auto whileSleep = make(Verb::whileRunning);
    whileSleep.program = {"sleep", "5"};
    auto whileDashes = make(Verb::whileRunning);
    // Just the first "--" separates wakecup's arguments from the program. A later one belongs to
    // the program and has to be passed on.
    whileDashes.program = {"grep", "-q", "--", "x"};
    auto darkCup = make(Verb::iconColour);
    darkCup.iconColour = "dark";
    auto autostartOff = make(Verb::autostart);
    autostartOff.autostart = "off";
    const struct {
        std::vector<std::string> arguments;
        Command expected;
    } cases[] = {
        {{"--help"}, make(Verb::help)},
        {{"help"}, make(Verb::help)},
        {{"on", "--help"}, make(Verb::help)},
        {{"while", "--help"}, make(Verb::help)},
        {{"--version"}, make(Verb::version)},
        {{"on"}, make(Verb::on)},
        {{"on", "1h30m"}, onFor},
        {{"on", "--closed-lid"}, closedLid},
        {{"on", "15m", "--closed-lid"}, closedLidFor},
        {{"off"}, make(Verb::off)},
        {{"toggle"}, make(Verb::toggle)},
        {{"status"}, make(Verb::status)},
        {{"status", "--json"}, json},
        {{"while", "--", "sleep", "5"}, whileSleep},
        {{"while", "sleep", "5"}, whileSleep},
        {{"while", "--", "grep", "-q", "--", "x"}, whileDashes},
        {{"icon-colour"}, make(Verb::iconColour)},
        {{"icon-colour", "dark"}, darkCup},
        {{"icon-color", "dark"}, darkCup},
        {{"autostart"}, make(Verb::autostart)},
        {{"autostart", "off"}, autostartOff},
    };
    for (const auto& c : cases) {
        const auto parsed = parseCommandLine(c.arguments);
        // std::get throws on the wrong alternative, so the kind of result is settled first. The
        // label is merely the first argument, which several rows share.
        ASSERT_TRUE(std::holds_alternative<Command>(parsed)) << c.arguments.front();
        EXPECT_EQ(std::get<Command>(parsed), c.expected) << c.arguments.front();
    }
}

TEST(CommandLineTest, BadArgumentsSayWhatIsWrong) {
    // The fragments need not be the whole message, so wording around them can change without
    // touching this table.
    const struct {
        std::vector<std::string> arguments;
        const char* mentions;
    } cases[] = {
        {{"bogus"}, "unknown command \"bogus\""},
        {{"on", "soon"}, "\"soon\" is not a duration"},
        {{"on", "0s"}, "is not a duration"},
        {{"on", "5m", "10m"}, "unexpected argument \"10m\""},
        {{"on", "--lid"}, "unknown option \"--lid\""},
        {{"off", "now"}, "unexpected argument \"now\""},
        {{"toggle", "--json"}, "unexpected argument"},
        {{"status", "--yaml"}, "unexpected argument \"--yaml\""},
        {{"while"}, "while needs a command"},
        {{"while", "--"}, "while needs a command"},
        {{"while", "-x", "true"}, "put -- before the command"},
        // Control characters are shown escaped, never sent raw to the terminal.
        {{"bo\x1b[2Jgus"}, "unknown command \"bo\\x1b[2Jgus\""},
        {{"on", "5\nm"}, "\"5\\nm\" is not a duration"},
        {{"off", "a\"b\\\x7f"}, "unexpected argument \"a\\\"b\\\\\\x7f\""},
        {{"icon-colour", "black"}, "\"black\" is not an icon colour (automatic, light or dark)"},
        {{"icon-colour", "dark", "light"}, "unexpected argument \"light\""},
        {{"autostart", "yes"}, "\"yes\" is not on or off"},
        {{"autostart", "on", "off"}, "unexpected argument \"off\""},
        {{"--version", "now"}, "unexpected argument \"now\""},
    };
    for (const auto& c : cases) {
        const auto parsed = parseCommandLine(c.arguments);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.mentions;
        const auto& message = std::get<UsageError>(parsed).message;
        EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
        // An error stays on one line even when the argument holds a line break: in the "5\nm" row
        // the real newline must come out as a backslash and an n.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

TEST(CommandLineTest, ATrayStartTakesOnlyKnownOptions) {
    using Args = std::vector<std::string>;
    // Options may start with one dash or two, as -platform and --platform show, and the value
    // after them is skipped. -reverse takes no value, so "stray" behind it is an error. The bell
    // literal is written in two pieces because b and e are hex digits and would otherwise be read
    // as part of \x07.
    const struct {
        Args arguments;
        const char* error;  // nullptr: a valid start
    } cases[] = {
        {{}, nullptr},
        {{"-platform", "offscreen"}, nullptr},
        {{"--platform", "xcb", "-reverse", "--style=x"}, "unknown option \"--style=x\""},
        {{"-style", "Fusion", "-nograb"}, nullptr},
        {{"--versoin"}, "unknown option \"--versoin\""},
        {{"-platform"}, "option \"-platform\" needs a value"},
        {{"-reverse", "stray"}, "unknown option \"stray\""},
        {{"--\x07"
          "bell"},
         "unknown option \"--\\x07bell\""},
    };
    for (const auto& c : cases) {
        // checkStartOptions is meant for arguments that are no command, so each row must first
        // pass as a tray start.
        ASSERT_FALSE(isCommandLine(c.arguments));
        const auto error = checkStartOptions(c.arguments);
        if (c.error == nullptr) {
            // The streamed *error is evaluated only when the expectation fails, which is when
            // there is a value to read.
            EXPECT_FALSE(error.has_value()) << *error;
        } else {
            ASSERT_TRUE(error.has_value()) << c.error;
            EXPECT_EQ(*error, c.error);
        }
    }
}

}  // namespace
}  // namespace wakecup::cli
