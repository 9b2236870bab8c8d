// SPDX-License-Identifier: MIT
#include "wakecup/updates/PackageManagerUpdates.h"

#include <utility>

namespace wakecup {

// Holds one updater, started at construction; with a null updater the check reports false and the
// command does nothing, because checkForUpdates asks canCheckForUpdates first.
PackageManagerUpdates::PackageManagerUpdates(std::unique_ptr<platform::Updater> updater)
    : updater_(std::move(updater)) {
    if (updater_) {
        updater_->start();
    }
}

bool PackageManagerUpdates::canCheckForUpdates() const {
    return updater_ && updater_->canCheckForUpdates();
}

void PackageManagerUpdates::checkForUpdates() {
    if (canCheckForUpdates()) {
        updater_->checkForUpdates();
    }
}

}  // namespace wakecup
