// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/Autostart.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace wakecup::linux_backend {
namespace {

namespace fs = std::filesystem;

// Strips a trailing '\r' as well, so entries with CRLF line ends compare like the others. The
// result is a view into the caller's text.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The views point into `text`, which must outlive them. A final newline adds no empty last line:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Takes any bracketed line, so that the start of another group also ends the main one.
bool isGroupHeader(std::string_view line) {
    line = trimmed(line);
    return line.starts_with('[') && line.ends_with(']');
}

// Whether the line sets `key`: "key=value" or "key = value".
bool isKeyLine(std::string_view line, std::string_view key) {
    line = trimmed(line);
    if (!line.starts_with(key)) {
        return false;
    }
    // The '=' must follow the key directly or after blanks, so a search for "Name" does not match
    // "Name[de]=x".
    return trimmed(line.substr(key.size())).starts_with('=');
}

// Returns the first match inside [Desktop Entry]; the same key in another group, or before any
// header, is ignored. "Hidden = true" yields "true".
std::optional<std::string> value(std::string_view entry, std::string_view key) {
    bool inMainGroup = false;
    for (const auto line : linesOf(entry)) {
        if (isGroupHeader(line)) {
            inMainGroup = trimmed(line) == "[Desktop Entry]";
        } else if (inMainGroup && isKeyLine(line, key)) {
            const auto equals = line.find('=');
            return std::string(trimmed(line.substr(equals + 1)));
        }
    }
    return std::nullopt;
}

// A key that is absent gives nullopt, which differs from both literals, so an entry without either
// key counts as starting the program. The comparison is exact and case-sensitive.
bool startsProgram(const std::optional<std::string>& entry) {
    return entry && value(*entry, "Hidden") != "true" &&
           value(*entry, "X-GNOME-Autostart-enabled") != "false";
}

// Hidden=false is written even where the key was missing, while the GNOME key is changed only
// where the entry already has it. Both must be dealt with, since startsProgram lets either one
// turn the entry off.
std::string turnedOn(std::string_view entry) {
    std::string on = withDesktopEntryKey(entry, "Hidden", "false");
    if (value(on, "X-GNOME-Autostart-enabled")) {
        on = withDesktopEntryKey(on, "X-GNOME-Autostart-enabled", "true");
    }
    return on;
}

// A file that cannot be opened is reported as absent; one that is empty gives an empty string,
// which still counts as an entry.
std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// Keeps the order of the variable, because systemEntry() lets the first directory with an entry
// win. Empty and relative items are dropped: "/a:b:/c" gives /a/autostart and /c/autostart. An
// unset or empty variable means /etc/xdg.
std::vector<fs::path> configDirectories() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/etc/xdg";
    std::vector<fs::path> paths;
    std::string_view rest = list;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto item = rest.substr(0, colon);
        if (!item.empty() && item.front() == '/') {
            paths.emplace_back(fs::path(item) / "autostart");
        }
        if (colon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(colon + 1);
    }
    return paths;
}

fs::path userConfigDirectory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored, as in configDirectories().
    if (config != nullptr && *config == '/') {
        return config;
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "") / ".config";
}

// The program as an Exec argument: quoted where it holds more than plain path characters.
std::string execArgument(std::string_view program) {
    const bool plain =
        !program.empty() && program.find_first_not_of(
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                "0123456789/._+-") == std::string_view::npos;
    if (plain) {
        return std::string(program);
    }
    std::string quoted = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            // Escaped for the Exec rules, and that backslash again for the string rules.
            quoted += "\\\\";
        }
        // A single '%' would start a field code in Exec, so it is doubled: "/opt/50% off/app"
        // becomes "/opt/50%% off/app" in quotes.
        if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

// Rebuilds the text line by line and leaves other groups and unknown keys as they are. Each line
// comes out ending in a newline, even if the last one had none.
std::string withDesktopEntryKey(std::string_view entry, std::string_view key,
                                std::string_view newValue) {
    const std::string line = std::string(key) + "=" + std::string(newValue) + "\n";
    std::string out;
    bool inMainGroup = false;
    bool done = false;
    // Where the main group's last line ends: a new key goes there, before any blank lines.
    std::size_t groupEnd = std::string::npos;
    for (const auto current : linesOf(entry)) {
        if (isGroupHeader(current)) {
            inMainGroup = trimmed(current) == "[Desktop Entry]";
        } else if (inMainGroup && isKeyLine(current, key)) {
            // The first occurrence is replaced in place and later duplicates in the group are
            // dropped, leaving one value for any reader.
            if (!done) {
                out += line;
                done = true;
            }
            continue;
        }
        out += std::string(current) + "\n";
        // The header line counts too, so a group without keys still has a place for one. For
        // "[Desktop Entry]\nName=x\n\n[Other]\n" groupEnd stops at 23, after Name=x and before the
        // blank line.
        if (inMainGroup && !trimmed(current).empty()) {
            groupEnd = out.size();
        }
    }
    if (done) {
        return out;
    }
    // No main group was found, so one is put in front and the old text follows it.
    if (groupEnd == std::string::npos) {
        return "[Desktop Entry]\n" + line + out;
    }
    out.insert(groupEnd, line);
    return out;
}

// The user's entry replaces the system's as a whole and the two are never merged: a user entry
// with Hidden=true wins over a system entry that would start the program.
bool autostartEnabled(const AutostartEntries& entries) {
    return startsProgram(entries.user ? entries.user : entries.system);
}

std::optional<std::string> userAutostartEntry(const AutostartEntries& entries, bool enabled,
                                              std::string_view program) {
    // Returning the current entry, which may be nullopt, is how set() learns that there is nothing
    // to write.
    if (enabled == autostartEnabled(entries)) {
        return entries.user;
    }
    if (!enabled) {
        // The entry in force (one starts the program, so there is one), hidden: the person's
        // own, else a copy of the system's.
        const auto& inForce = entries.user ? entries.user : entries.system;
        return withDesktopEntryKey(inForce.value_or(""), "Hidden", "true");
    }
    // The program is off here although the system entry would start it, so the user's entry is
    // what holds it back.
    if (entries.user && startsProgram(entries.system)) {
        return std::nullopt;  // without the override the system entry starts it again
    }
    if (entries.user) {
        return turnedOn(*entries.user);
    }
    // Reached when the system entry is itself turned off; the user gets a copy of it that is
    // switched on.
    if (entries.system) {
        return turnedOn(*entries.system);
    }
    return "[Desktop Entry]\nType=Application\nName=wakecup\nExec=" + execArgument(program) +
           "\nIcon=io.github.wakecup\nTerminal=false\nNoDisplay=true\n";
}

Autostart::Autostart(fs::path userDirectory, std::vector<fs::path> systemDirectories,
                     std::string program)
    : userDirectory_(std::move(userDirectory)),
      systemDirectories_(std::move(systemDirectories)),
      program_(std::move(program)) {}

Autostart Autostart::standardLocation(std::string program) {
    return {userConfigDirectory() / "autostart", configDirectories(), std::move(program)};
}

// Read afresh on each call, so a changed or removed system entry is noticed without any cache to
// refresh.
std::optional<std::string> Autostart::systemEntry() const {
    // The first directory that has one wins, as the session's own autostart reads them.
    for (const auto& directory : systemDirectories_) {
        if (auto text = readFile(directory / kEntryName)) {
            return text;
        }
    }
    return std::nullopt;
}

bool Autostart::enabled() const {
    return autostartEnabled({readFile(userEntry()), systemEntry()});
}

// Reads both entries, lets userAutostartEntry() decide on the wanted text, and touches the disk
// only if that differs from the user's file.
bool Autostart::set(bool enabled, std::string* problem) {
    const AutostartEntries entries{readFile(userEntry()), systemEntry()};
    const auto wanted = userAutostartEntry(entries, enabled, program_);
    if (wanted == entries.user) {
        return true;
    }
    std::error_code error;
    const fs::path path = userEntry();
    if (!wanted) {
        // remove() also returns false when the file is already gone, but then without an error;
        // that counts as success, since the entry is absent as wanted.
        if (!fs::remove(path, error) && error) {
            if (problem != nullptr) {
                *problem = "could not remove " + path.string() + ": " + error.message();
            }
            return false;
        }
        return true;
    }
    // The error is not looked at here: if the directory could not be made, opening the partial
    // file inside it fails and the stream check below reports that.
    fs::create_directories(userDirectory_, error);
    // Written beside it and renamed over it, so that a session starting meanwhile reads a whole
    // entry.
    const fs::path partial = path.string() + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << *wanted;
        // Closed before the check because buffered text may only reach the file now, and a full
        // disk would show up only at this point.
        out.close();
        if (!out) {
            fs::remove(partial, error);
            if (problem != nullptr) {
                *problem = "could not write " + path.string();
            }
            return false;
        }
    }
    fs::rename(partial, path, error);
    if (error) {
        // The message is built before the clean-up, because remove() reuses `error` and would
        // overwrite the reason the rename failed.
        if (problem != nullptr) {
            *problem = "could not write " + path.string() + ": " + error.message();
        }
        fs::remove(partial, error);
        return false;
    }
    return true;
}

}  // namespace wakecup::linux_backend
