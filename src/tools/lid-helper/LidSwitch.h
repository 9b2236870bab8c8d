// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/posix/UniqueFd.h"

// The pieces of the wakecup helper, kept apart from its entry point so they can be run against a
// scratch root directory. The installed program always works on "/".
namespace wakecup::helper {

enum class Command { disableSleep, restoreSleep, displaySleepNow };

// Exactly "prevent", "restore" or "sleep-displays"; anything else is absent.
std::optional<Command> parseArguments(std::span<const std::string_view> arguments);

inline constexpr std::string_view kUsage =
    "usage: wakecup-lid prevent | wakecup-lid restore | wakecup-lid sleep-displays";

// The three logind keys that decide what closing the lid does, in this order everywhere.
inline constexpr std::array<std::string_view, 3> kLidKeys = {
    "HandleLidSwitch", "HandleLidSwitchExternalPower", "HandleLidSwitchDocked"};

// One value per key of kLidKeys. An empty HandleLidSwitchExternalPower means "as
// HandleLidSwitch", as logind itself reports it.
using LidSettings = std::array<std::string, 3>;

// Closing the lid does nothing, docked, on battery or on external power.
bool ignoresLid(const LidSettings& settings);
std::string describe(const LidSettings& settings);

// The logind drop-ins that make closing the lid do nothing, relative to the root directory: one
// per user who asked, so one user's restore never undoes another's request.
inline constexpr std::string_view kDropInDirectory = "run/systemd/logind.conf.d";
inline constexpr std::string_view kDropInText =
    "[Login]\n"
    "HandleLidSwitch=ignore\n"
    "HandleLidSwitchExternalPower=ignore\n"
    "HandleLidSwitchDocked=ignore\n";
// The single drop-in older versions wrote for everyone; any restore clears it.
inline constexpr std::string_view kSharedDropInName = "90-wakecup-lid.conf";
std::string dropInName(uid_t user);

// An open file descriptor, closed with its owner.
using posix::UniqueFd;

// Opens <root>/run/systemd/logind.conf.d, making the missing directories. No piece of the way is
// followed as a symbolic link, and each must be owned by `owner` and writable by nobody else:
// whoever could change them could slip settings into the root reload. On refusal `error` says why.
UniqueFd openDropInDirectory(const std::string& root, uid_t owner, std::string& error);

// Puts `user`'s drop-in in place in one step (see posix::writeFileAtomically): the text is written
// to an unnamed file that only gets a name once complete, so a failed or interrupted write leaves
// nothing behind. On failure errno says why.
bool writeDropIn(int directory, uid_t user);
// Removes `user`'s drop-in; true when it is gone afterwards (also when it was never there).
bool removeDropIn(int directory, uid_t user);
// Removes what an interrupted write of any user may have left (named temporary files).
void removeStaleTemporaries(int directory);

// The lid actions logind's configuration under `root` sets, as logind reads it: the main file,
// then the drop-ins of every configuration directory in file-name order, a name in /etc hiding
// the same name in /run and /usr.
LidSettings configuredLidSettings(const std::string& root);

// Lets the helper write its file whatever file-size limit the caller passed on through sudo.
void liftFileSizeLimit();

// What the lid commands need from the system.
struct System {
    using Clock = std::chrono::steady_clock;

    std::string root = "/";
    bool isRoot = false;
    // Whose drop-in the command adds or removes.
    uid_t caller = 0;
    // Who must own the drop-in directories (root on a real system).
    uid_t directoryOwner = 0;
    // Asks logind to read its configuration again, giving up after the time given.
    std::function<bool(std::chrono::milliseconds)> reloadLogind;
    // logind's effective lid settings, or absent when it cannot be asked in the time given.
    std::function<std::optional<LidSettings>(std::chrono::milliseconds)> currentLidSettings;
    // Waits a moment before asking again.
    std::function<void()> pause;
    std::function<Clock::time_point()> now = Clock::now;
    // The whole command stays inside this, taking a failed change back included, well within
    // the time the application waits for it.
    std::chrono::milliseconds budget{10000};
    // The part of the budget kept for taking a failed change back.
    std::chrono::milliseconds rollbackReserve{2500};
};

// Runs "prevent" (`disable` true) or "restore" for `system.caller`. Returns the exit status: 0
// only when logind's effective lid settings are what the configuration now says, and for
// "prevent" all three ignore the lid. A "prevent" that does not take effect is taken back. On
// failure `error` says why.
int runDisableSleep(bool disable, const System& system, std::string& error);

}  // namespace wakecup::helper
