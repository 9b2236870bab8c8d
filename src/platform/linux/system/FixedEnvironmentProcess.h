// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace wakecup::linux_backend {

// Runs `executable` with `arguments` and exactly `environment` (entries "NAME=value"), waits for
// it and returns its exit status: 128 + the signal number for a child ended by a signal, -1 when
// it could not be started. Standard input, output and error are the null device and the child
// starts in a new session, so it can never wait on a terminal.
int runWithEnvironment(const std::string& executable, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment);

}  // namespace wakecup::linux_backend
