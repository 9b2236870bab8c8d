// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace wakecup::cli {

enum class Verb { help, version, on, off, toggle, status, whileRunning };

struct Command {
    Verb verb = Verb::help;
    // `on`: the duration in seconds; absent keeps awake with no deadline.
    std::optional<std::int64_t> seconds;
    bool closedLid = false;
    // `status`: JSON instead of text.
    bool json = false;
    // `while`: the program and its arguments, run as they are, never through a shell.
    std::vector<std::string> program;

    bool operator==(const Command&) const = default;
};

struct UsageError {
    std::string message;
};

// Whether the arguments (without the program name) are a command for the running wakecup. A start
// with no arguments, or with only options such as Qt's, starts the tray program.
bool isCommandLine(const std::vector<std::string>& arguments);

std::variant<Command, UsageError> parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

// "wakecup VERSION", one line.
std::string versionText();

}  // namespace wakecup::cli
