// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/Defaults.h"

namespace wakecup::linux_backend {

// Settings kept as one JSON object in a file, rewritten atomically on every change.
// A missing file reads as empty. A file that cannot be used — corrupt, unreadable, not a regular
// file (a FIFO, a device) or larger than kSmallFileLimit — also reads as empty and, the first time
// a setting is written, is renamed aside (never overwritten) so nothing the user had is lost.
// A symbolic link is written through: the file it ends in is replaced and the link stays.
// A write that fails leaves the file as it was and is logged (wakecup.linux.settings).
// Keys of types the store does not model are kept as they are.
class JsonFileDefaults final : public platform::Defaults {
  public:
    explicit JsonFileDefaults(std::filesystem::path file);

    // $XDG_CONFIG_HOME/wakecup/defaults.json, or ~/.config/wakecup/defaults.json.
    static std::filesystem::path standardLocation();

    std::optional<platform::DefaultsValue> object(std::string_view key) const override;
    void set(std::string_view key, platform::DefaultsValue value) override;

    const std::filesystem::path& file() const { return file_; }
    // Where a corrupt file was moved, once it has been.
    const std::filesystem::path& movedAsideTo() const { return movedAsideTo_; }

  private:
    std::error_code write();

    std::filesystem::path file_;
    nlohmann::json values_ = nlohmann::json::object();
    bool fileIsCorrupt_ = false;
    std::filesystem::path movedAsideTo_;
};

}  // namespace wakecup::linux_backend
