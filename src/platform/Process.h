// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace wakecup::platform {

struct ProcessResult {
    // False when the program could not be started; `terminationStatus` is then meaningless.
    bool launched = false;
    // The exit status; a child ended by a signal reports 128 + the signal number.
    int terminationStatus = -1;
    // The child outlived the time limit and was killed (its status is then non-zero).
    bool timedOut = false;

    bool succeeded() const { return launched && terminationStatus == 0; }
};

// Runs `executable` with `arguments` (an argument vector: no shell is involved) and waits for it.
// Standard output and error go to the null device; standard input and working directory are
// inherited, and so is the environment unless `environment` ("NAME=value" entries) replaces it
// whole. The child starts in a new session, so it has no controlling terminal: a program that
// would prompt on the terminal fails instead of waiting. With `timeout`, a child still running
// after it is killed (with its process group) and reported as failed.
ProcessResult runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         std::optional<Seconds> timeout = std::nullopt,
                         const std::optional<std::vector<std::string>>& environment = std::nullopt);

}  // namespace wakecup::platform
