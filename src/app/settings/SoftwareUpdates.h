// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "wakecup/updates/SparkleUpdateController.h"

namespace wakecup::linux_backend {

// The update service of the Linux program: updates come from the package that installed it,
// through PackageKit on the system bus. `restart` ends this process and starts the installed
// program again.
std::shared_ptr<SoftwareUpdateChecking> makeSoftwareUpdates(std::function<void()> restart);

// Starts `program` once the process `pid` has ended, detached from this one.
bool startAfterExit(qint64 pid, const QString& program);

}  // namespace wakecup::linux_backend
