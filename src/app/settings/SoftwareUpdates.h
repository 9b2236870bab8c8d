#pragma once

#include <memory>

#include "wakecup/updates/SparkleUpdateController.h"

namespace wakecup::linux_backend {

// The update service of the Linux program: the Info file shipped beside the program decides
// whether updates are configured, and the updater behind it never offers a check.
std::shared_ptr<SoftwareUpdateChecking> makeSoftwareUpdates();

}  // namespace wakecup::linux_backend
