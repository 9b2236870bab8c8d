// SPDX-License-Identifier: MIT
#include "platform/linux/system/PkexecAdminShell.h"

#include "platform/linux/system/FixedEnvironmentProcess.h"

namespace wakecup::linux_backend {

PkexecAdminShell::PkexecAdminShell(std::string pkexec) : pkexec_(std::move(pkexec)) {}

const std::vector<std::string>& PkexecAdminShell::environment() {
    static const std::vector<std::string> fixed{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
    return fixed;
}

bool PkexecAdminShell::runScript(const std::string& script) {
    const auto command = platform::shellCommandOfScript(script);
    if (!command) {
        return false;
    }
    return runWithEnvironment(pkexec_, {"/bin/sh", "-c", *command}, environment()) == 0;
}

}  // namespace wakecup::linux_backend
