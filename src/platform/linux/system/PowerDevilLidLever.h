// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/system/KConfigText.h"
#include "platform/linux/system/RecordedLidLever.h"

namespace wakecup::linux_backend {

// KDE's PowerDevil holds logind's lid lock for as long as it runs and acts on lid close as the
// lid action of the profile in use says. This lever sets that action to "do nothing" in the
// configuration file, has PowerDevil reload it (refreshStatus) and reads the live action back:
// PowerDevil keeps the old one while a profile change is held off, and then the change is taken
// back and the lever fails. Locations are "<group header><key>", such as
// "[AC][HandleButtonEvents]lidAction"; a group header alone is the group, "file" the file, so
// that a group or a file the lever added goes again and one that was there stays.
class PowerDevilLidLever : public RecordedLidLever {
  public:
    bool handles(const platform::LidSwitchHolder& holder) const override;
    std::string desktop() const override { return "KDE's power management"; }

    // The Plasma version (5 or 6) of the PowerDevil that is `holder`: from the KDE libraries its
    // process has loaded, else from those the installed program links; absent when neither tells.
    // Files in the configuration directory never count: PowerDevil 6 leaves Plasma 5's behind.
    // `root` is where /proc and /usr are.
    static std::optional<int> plasmaVersion(const platform::LidSwitchHolder& holder,
                                            const std::filesystem::path& root = "/");

  protected:
    PowerDevilLidLever(std::filesystem::path recordFile, std::filesystem::path configFile,
                       uid_t uid, int plasma, std::filesystem::path root);

    // The groups whose lid action is set, taken from the file as it is now.
    virtual std::vector<std::string> lidGroups(const KConfigText& config) const = 0;
    virtual const char* lidKey() const = 0;

    std::optional<std::vector<Target>> targets() override;
    Value read(const std::string& location) override;
    bool write(const std::string& location, const std::optional<std::string>& value) override;
    bool apply(bool engaging) override;
    bool fits(const LeverSetting& setting) override;
    bool begin() override;
    void end() override;

  private:
    bool save();

    std::filesystem::path configFile_;
    uid_t uid_;
    int plasma_;
    std::filesystem::path root_;
    std::optional<KConfigText> config_;
    bool changed_ = false;
    bool fileExists_ = false;
    // Given back at save(): groups and the file to remove when nothing is left in them, and
    // those that held the person's own settings then, which stay theirs.
    std::vector<std::string> groupsToRemove_;
    bool fileToRemove_ = false;
    std::vector<std::string> keptGroups_;
    bool fileKept_ = false;
};

// "$XDG_CONFIG_HOME" or ~/.config.
std::filesystem::path userConfigDirectory();

}  // namespace wakecup::linux_backend
