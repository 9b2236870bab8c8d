// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

#include "platform/Bundle.h"
#include "platform/Menu.h"
#include "platform/Updater.h"
#include "platform/UrlParser.h"

namespace wakecup {

// The update command of the status item's menu.
class SoftwareUpdateChecking {
  public:
    virtual ~SoftwareUpdateChecking() = default;
    // Whether the update command can run now.
    virtual bool canCheckForUpdates() const = 0;
    // Starts a user-initiated update check.
    virtual void checkForUpdates() = 0;
};

// Drives the update framework's standard updater when the program is set up for updates.
// The decision is taken once, at construction.
class SparkleUpdateController final : public SoftwareUpdateChecking {
  public:
    // Creates the platform's standard updater; called at most once.
    using UpdaterFactory = std::function<std::unique_ptr<platform::Updater>()>;

    // Reads the update settings from `bundle`; when they are usable, creates the updater with
    // `makeUpdater` and starts it. Otherwise there is no updater and no update check can run.
    // `bundle` and `urlParser` are only used during construction.
    SparkleUpdateController(const platform::Bundle& bundle, const platform::UrlParser& urlParser,
                            const UpdaterFactory& makeUpdater);

    SparkleUpdateController(const SparkleUpdateController&) = delete;
    SparkleUpdateController& operator=(const SparkleUpdateController&) = delete;

    bool canCheckForUpdates() const override;
    void checkForUpdates() override;

  private:
    static std::unique_ptr<platform::Updater> startedUpdater(const platform::Bundle& bundle,
                                                             const platform::UrlParser& urlParser,
                                                             const UpdaterFactory& makeUpdater);

    // Present exactly when the settings were usable at construction.
    const std::unique_ptr<platform::Updater> updaterController;
};

}  // namespace wakecup
