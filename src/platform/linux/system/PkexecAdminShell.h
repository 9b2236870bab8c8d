// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "platform/AdminShell.h"

namespace wakecup::linux_backend {

// Runs the administrator command through polkit: `pkexec <command...>`. pkexec shows the
// desktop's own authentication dialog; it exits 126 when the dialog was dismissed and 127 when
// the user is not authorised or no agent is running.
//
// The wait runs the event loop, as a modal dialog does, so the tray keeps painting and answering
// meanwhile. When the application is asked to quit during the wait (a signal at logout), the
// prompt is cancelled: pkexec and everything it started in its process group are ended, and the
// command counts as not run. pkexec gets platform::fixedEnvironment() and nothing else of ours.
class PkexecAdminShell final : public platform::AdminShell {
  public:
    static constexpr const char* kDefaultPkexec = "/usr/bin/pkexec";
    // How long a cancelled pkexec gets to end on SIGTERM before it is killed.
    static constexpr int kCancelGraceMs = 300;

    explicit PkexecAdminShell(std::string pkexec = kDefaultPkexec);

    bool run(const std::vector<std::string>& command) override;

  private:
    std::string pkexec_;
};

}  // namespace wakecup::linux_backend
