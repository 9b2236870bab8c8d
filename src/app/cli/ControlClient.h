// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include "app/cli/CommandLine.h"

namespace wakecup::cli {

// Runs `command` against the wakecup running in this session, over the session bus, and returns
// the process exit status. Messages go to standard output and standard error.
int runControlCommand(const Command& command, int argc, char** argv);

// When the arguments are a command, runs it and returns the exit status (2 for bad arguments);
// otherwise absent, and the tray program starts as usual.
std::optional<int> runCommandLine(int argc, char** argv);

}  // namespace wakecup::cli
