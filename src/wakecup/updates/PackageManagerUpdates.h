// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/Updater.h"
#include "wakecup/updates/SparkleUpdateController.h"

namespace wakecup {

// Updates from the system's package manager: the package manager has its own sources and keys,
// so there are no feed settings to check. The updater is started at construction and decides
// itself whether a check can run.
class PackageManagerUpdates final : public SoftwareUpdateChecking {
  public:
    explicit PackageManagerUpdates(std::unique_ptr<platform::Updater> updater);

    PackageManagerUpdates(const PackageManagerUpdates&) = delete;
    PackageManagerUpdates& operator=(const PackageManagerUpdates&) = delete;

    bool canCheckForUpdates() const override;
    void checkForUpdates() override;

  private:
    const std::unique_ptr<platform::Updater> updater_;
};

}  // namespace wakecup
