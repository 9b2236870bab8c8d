// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wakecup::cli {

enum class Verb { help, version, on, off, toggle, status, whileRunning, iconColour, autostart };

struct Command {
    Verb verb = Verb::help;
    // `on`: the duration in seconds; absent keeps awake with no deadline.
    std::optional<std::int64_t> seconds;
    bool closedLid = false;
    // `status`: JSON instead of text.
    bool json = false;
    // `while`: the program and its arguments, run as they are, never through a shell.
    std::vector<std::string> program;
    // `icon-colour`: "automatic", "light" or "dark"; empty shows the one in force.
    std::string iconColour;
    // `autostart`: "on" or "off"; empty shows whether wakecup starts at login.
    std::string autostart;

    bool operator==(const Command&) const = default;
};

struct UsageError {
    std::string message;
};

// Whether the arguments (without the program name) are a command for the running wakecup. A start
// with no arguments, or with only options such as Qt's, starts the tray program.
bool isCommandLine(const std::vector<std::string>& arguments);

// An option the tray program takes at its start, with one dash or two.
struct StartOption {
    const char* name;  // without the dashes
    bool takesValue;   // the next argument is its value
};
// The start options the program passes on to Qt; add the program's own here.
inline constexpr StartOption kStartOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"display", true},
    {"geometry", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"title", true},
    {"name", true},
    {"style", true},
    {"stylesheet", true},
    {"session", true},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
    {"visual", true},
    {"ncols", true},
    {"cmap", false},
    {"qmljsdebugger", true},
};

// Checks the arguments of a tray start (isCommandLine() false): only known start options, each
// with its value. The error names the first argument that is not one.
std::optional<std::string> checkStartOptions(const std::vector<std::string>& arguments);

// `text` fit to be echoed on a terminal: control characters, quotes and backslashes escaped.
std::string displayed(std::string_view text);

std::variant<Command, UsageError> parseCommandLine(const std::vector<std::string>& arguments);

// The first line of usageText(), said after a usage error.
inline constexpr const char* kUsageLine = "Usage: wakecup [COMMAND]";
std::string usageText();

// "wakecup VERSION", one line.
std::string versionText();

}  // namespace wakecup::cli
