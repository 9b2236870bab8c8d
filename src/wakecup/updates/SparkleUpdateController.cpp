// SPDX-License-Identifier: MIT
#include "wakecup/updates/SparkleUpdateController.h"

#include "wakecup/updates/SoftwareUpdateConfiguration.h"

namespace wakecup {

// Decides at construction whether updates can run: startedUpdater gives a started updater or null,
// and both public methods read that one const pointer, so a null makes the check unavailable and
// the command a no-op.
SparkleUpdateController::SparkleUpdateController(const platform::Bundle& bundle,
                                                 const platform::UrlParser& urlParser,
                                                 const UpdaterFactory& makeUpdater)
    : updaterController(startedUpdater(bundle, urlParser, makeUpdater)) {}

std::unique_ptr<platform::Updater> SparkleUpdateController::startedUpdater(
    const platform::Bundle& bundle, const platform::UrlParser& urlParser,
    const UpdaterFactory& makeUpdater) {
    // An empty std::function throws std::bad_function_call when called, so a missing factory ends
    // here just as unusable settings do.
    if (!SoftwareUpdateConfiguration(bundle).isUsable(urlParser) || !makeUpdater) {
        return nullptr;
    }
    auto updater = makeUpdater();
    if (updater) {
        updater->start();
    }
    return updater;
}

bool SparkleUpdateController::canCheckForUpdates() const {
    return updaterController && updaterController->canCheckForUpdates();
}

void SparkleUpdateController::checkForUpdates() {
    if (updaterController) {
        updaterController->checkForUpdates();
    }
}

}  // namespace wakecup
