// SPDX-License-Identifier: MIT
#include "platform/linux/system/PkexecAdminShell.h"

#include <QEventLoop>
#include <optional>

#include "platform/Process.h"
#include "platform/linux/ProcessWatch.h"

namespace wakecup::linux_backend {

PkexecAdminShell::PkexecAdminShell(std::string pkexec) : pkexec_(std::move(pkexec)) {}

bool PkexecAdminShell::run(const std::vector<std::string>& command) {
    if (command.empty() || !command.front().starts_with('/')) {
        return false;
    }
    QEventLoop wait;
    std::optional<platform::ProcessResult> ended;
    // Nothing of ours leaks into the root program: the fixed environment, no terminal, and a
    // process group of its own, so a cancel reaches everything pkexec started.
    ProcessWatch pkexec(pkexec_, command, platform::SpawnOptions{platform::fixedEnvironment()},
                        std::nullopt, [&](const ProcessWatch::Outcome& outcome) {
                            ended = outcome.result;
                            wait.quit();
                        });
    if (!pkexec.launched()) {
        return false;
    }
    // Returns when pkexec ends, or at once when the application is quitting.
    wait.exec();
    if (!ended) {
        // Still waiting for its dialog. Members of its group that already run as root are out
        // of our reach and finish on their own; the command installs atomically.
        pkexec.cancel(platform::Seconds(kCancelGraceMs / 1000.0));
        return false;
    }
    return ended->succeeded();
}

}  // namespace wakecup::linux_backend
