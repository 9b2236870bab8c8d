// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wakecup::linux_backend {

// One desktop setting a lid lever changed: where it lives, what it held before (absent: it was
// not set, so giving back unsets it) and what the lever wrote. `givenBack`: `before` has been
// written back, but the desktop was not seen to take it, so a later give-back tries again.
struct LeverSetting {
    std::string location;
    std::optional<std::string> before;
    std::string written;
    bool givenBack = false;

    bool operator==(const LeverSetting&) const = default;
};

// The crash-safe record of what a lever changed, kept on disk until it is given back. Written in
// one step (a crash leaves the old record or the new one, never half of one) and read with the
// same bounds as the settings file: only a regular file of settings size, opened without
// blocking, so a FIFO, a device or a huge file at its name cannot stall or swell the app.
class LidLeverRecord {
  public:
    enum class Status {
        none,     // no record: nothing to give back
        read,     // `settings` holds the record
        unusable  // something is there that is not a record we can read
    };
    struct Contents {
        Status status = Status::none;
        std::vector<LeverSetting> settings;
    };

    explicit LidLeverRecord(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }
    Contents load() const;
    // Replaces the record; its directory is made private when it has to be created.
    bool save(const std::vector<LeverSetting>& settings) const;
    // Removes the record; true when none is left.
    bool clear() const;

    // "$XDG_STATE_HOME/wakecup/<name>" (~/.local/state by default).
    static std::filesystem::path defaultFile(const std::string& name);

  private:
    std::filesystem::path file_;
};

}  // namespace wakecup::linux_backend
