// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "platform/AdminShell.h"

namespace wakecup::linux_backend {

// Runs the administrator command through polkit: `pkexec /bin/sh -c <command>`. pkexec shows the
// desktop's own authentication dialog; it exits 126 when the dialog was dismissed and 127 when
// the user is not authorised or no agent is running.
class PkexecAdminShell final : public platform::AdminShell {
  public:
    static constexpr const char* kDefaultPkexec = "/usr/bin/pkexec";

    explicit PkexecAdminShell(std::string pkexec = kDefaultPkexec);

    bool runScript(const std::string& script) override;

    // The whole environment pkexec gets; nothing of ours leaks into the root shell.
    static const std::vector<std::string>& environment();

  private:
    std::string pkexec_;
};

}  // namespace wakecup::linux_backend
