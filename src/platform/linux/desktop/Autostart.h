// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wakecup::linux_backend {

// Starting with the desktop session, through the freedesktop autostart directories: the package
// puts an entry in $XDG_CONFIG_DIRS/autostart (/etc/xdg/autostart); an entry of the same name in
// the person's $XDG_CONFIG_HOME/autostart takes its place, and one with Hidden=true turns it off.
class Autostart {
  public:
    static constexpr const char* kEntryName = "io.github.wakecup.desktop";

    // `program` is what a new entry starts when no system entry exists to copy (a build run from
    // its tree).
    Autostart(std::filesystem::path userDirectory,
              std::vector<std::filesystem::path> systemDirectories, std::string program);
    // The directories of this session's environment; `program` as above.
    static Autostart standardLocation(std::string program);

    bool enabled() const;
    // Turns it on or off; false with `problem` set when the entry could not be written or removed.
    bool set(bool enabled, std::string* problem = nullptr);

    std::filesystem::path userEntry() const { return userDirectory_ / kEntryName; }

  private:
    std::optional<std::string> systemEntry() const;

    std::filesystem::path userDirectory_;
    std::vector<std::filesystem::path> systemDirectories_;
    std::string program_;
};

// The two entries of that name, as their files hold them; absent when there is none.
struct AutostartEntries {
    std::optional<std::string> user;
    std::optional<std::string> system;
};

// Whether the entry in force (the person's, else the system's) starts the program: present, not
// Hidden=true and not turned off the GNOME way (X-GNOME-Autostart-enabled=false).
bool autostartEnabled(const AutostartEntries& entries);

// What the person's entry must be for `enabled`: nullopt to remove it (the system entry then
// starts the program), else the file's new text, which is the current one when nothing changes.
// `program` is the Exec of an entry made from nothing.
std::optional<std::string> userAutostartEntry(const AutostartEntries& entries, bool enabled,
                                              std::string_view program);

// `entry` with `key` set to `value` in its [Desktop Entry] group, added at the group's end if
// missing.
std::string withDesktopEntryKey(std::string_view entry, std::string_view key,
                                std::string_view value);

}  // namespace wakecup::linux_backend
