#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The pieces of the wakecup helper, kept apart from its entry point so they can be run against a
// scratch root directory. The installed program always works on "/".
namespace wakecup::helper {

enum class Command { disableSleep, restoreSleep, displaySleepNow };

// Exactly "-a disablesleep 1", "-a disablesleep 0" or "displaysleepnow"; anything else is absent.
std::optional<Command> parseArguments(std::span<const std::string_view> arguments);

inline constexpr std::string_view kUsage =
    "usage: pmset -a disablesleep 0|1 | pmset displaysleepnow";

// The logind drop-in that makes closing the lid do nothing, relative to the root directory.
inline constexpr std::string_view kDropInDirectory = "run/systemd/logind.conf.d";
inline constexpr std::string_view kDropInName = "90-wakecup-lid.conf";
inline constexpr std::string_view kDropInText =
    "[Login]\n"
    "HandleLidSwitch=ignore\n"
    "HandleLidSwitchExternalPower=ignore\n"
    "HandleLidSwitchDocked=ignore\n";

// Puts the drop-in in place in one step (temporary file, fsync, rename), creating its directory
// when missing. A reader sees either the old state or the whole new file.
bool writeDropIn(const std::string& root);
// Removes the drop-in; true when it is gone afterwards (also when it was never there).
bool removeDropIn(const std::string& root);

// The HandleLidSwitch action logind's configuration under `root` sets, as logind reads it: the
// main file, then the drop-ins of every configuration directory in file-name order, a name in
// /etc hiding the same name in /run and /usr. "suspend" when nothing sets it.
std::string configuredLidSwitchAction(const std::string& root);

// What the lid commands need from the system.
struct System {
    std::string root = "/";
    bool isRoot = false;
    // Asks logind to read its configuration again.
    std::function<bool()> reloadLogind;
    // logind's effective HandleLidSwitch, or absent when it cannot be asked.
    std::function<std::optional<std::string>()> currentLidSwitchAction;
    // Waits a moment before asking logind again.
    std::function<void()> pause;
    // How many times logind is asked before giving up.
    int attempts = 100;
};

// Runs "disablesleep 1" (`disable` true) or "0". Returns the exit status: 0 only when logind's
// effective lid action is what the configuration now says; a "1" that does not take effect is
// taken back.
int runDisableSleep(bool disable, const System& system);

}  // namespace wakecup::helper
