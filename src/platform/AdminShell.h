// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace wakecup::platform {

// Runs one program as root after the system's own administrator prompt.
class AdminShell {
  public:
    virtual ~AdminShell() = default;
    // `command` is an argument vector (no shell is involved unless it names one); its first
    // element is the program, by absolute path. Returns once the prompt is answered and the
    // program has run; the main thread's events go on meanwhile, as during a modal alert. True
    // only when the program ran and exited with status 0. False when the command is empty or
    // its program not an absolute path, the user cancelled or failed to authenticate, the
    // program failed, or the application quit during the prompt (which cancels it); the cases
    // are not told apart and nothing is reported.
    virtual bool run(const std::vector<std::string>& command) = 0;
};

}  // namespace wakecup::platform
