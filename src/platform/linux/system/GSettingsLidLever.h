// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/system/RecordedLidLever.h"

// GLib's own type, declared here so that this header needs no GLib include.
using GSettings = struct _GSettings;              // NOLINT(bugprone-reserved-identifier)
using GSettingsSchema = struct _GSettingsSchema;  // NOLINT(bugprone-reserved-identifier)

namespace wakecup::linux_backend {

// A power manager that holds logind's lid lock and acts on lid close as two GSettings keys say
// (on external power and on battery), read when the lid closes. This lever sets both to
// "nothing" and gives them back as they were; a key that was at its default is reset.
class GSettingsLidLever final : public RecordedLidLever {
  public:
    struct Desktop {
        std::string schema;
        std::vector<std::string> keys;
        std::string program;  // the power manager's executable
        std::string why;      // its lock's reason, for when its process cannot be read
        std::string recordName;
        std::string name;  // for messages
    };
    // mate-power-manager: org.mate.power-manager button-lid-ac and button-lid-battery.
    static Desktop mate();
    // Cinnamon's csd-power: org.cinnamon.settings-daemon.plugins.power lid-close-ac-action and
    // lid-close-battery-action.
    static Desktop cinnamon();

    GSettingsLidLever(Desktop desktop, std::filesystem::path recordFile, uid_t uid);
    // Record under "$XDG_STATE_HOME/wakecup/".
    GSettingsLidLever(const Desktop& desktop, uid_t uid);
    ~GSettingsLidLever() override;
    GSettingsLidLever(const GSettingsLidLever&) = delete;
    GSettingsLidLever& operator=(const GSettingsLidLever&) = delete;

    bool handles(const platform::LidSwitchHolder& holder) const override;
    std::string desktop() const override { return desktop_.name; }

  protected:
    std::optional<std::vector<Target>> targets() override;
    Value read(const std::string& location) override;
    bool write(const std::string& location, const std::optional<std::string>& value) override;
    bool apply(bool engaging) override;
    bool fits(const LeverSetting& setting) override;
    bool begin() override;
    void end() override;

  private:
    bool isKey(const std::string& location) const;

    Desktop desktop_;
    uid_t uid_;
    // Between begin() and end().
    GSettingsSchema* schema_ = nullptr;
    GSettings* settings_ = nullptr;
};

}  // namespace wakecup::linux_backend
