// SPDX-License-Identifier: MIT
#include "LidSwitch.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "platform/posix/AtomicFile.h"

namespace wakecup::helper {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// What logind assumes for a key nothing sets.
const LidSettings kLogindDefaults = {"suspend", "", "ignore"};

// Shared by temporaryName() and removeStaleTemporaries(), so the clean-up finds what a write left.
// With the ending ".new" such a file is not taken for a drop-in, whose name must end in ".conf".
constexpr std::string_view kTemporaryPrefix = ".90-wakecup-lid";

// Gives an empty string for blank text. The carriage return is included so that files with CRLF
// line ends read the same.
std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Applies the lid assignments of one file, in order.
void applyFile(const fs::path& file, LidSettings& settings) {
    // A file that cannot be opened yields no lines and leaves the settings as they were.
    std::ifstream in(file);
    std::string line;
    bool inLogin = false;
    while (std::getline(in, line)) {
        const auto text = trim(line);
        if (text.empty() || text.front() == '#' || text.front() == ';') {
            continue;
        }
        if (text.front() == '[') {
            // Any other section header switches this off again, and assignments before the first
            // header do not count.
            inLogin = text == "[Login]";
            continue;
        }
        const auto equals = text.find('=');
        if (!inLogin || equals == std::string::npos) {
            continue;
        }
        const auto key = trim(text.substr(0, equals));
        const auto found = std::find(kLidKeys.begin(), kLidKeys.end(), key);
        if (found == kLidKeys.end()) {
            continue;
        }
        // The position in kLidKeys is also the position in LidSettings.
        const auto index = static_cast<std::size_t>(found - kLidKeys.begin());
        const auto value = trim(text.substr(equals + 1));
        // An empty assignment goes back to the default instead of storing nothing: after
        // "HandleLidSwitchDocked=" the third value is "ignore" again, whatever an earlier file
        // said.
        settings[index] = value.empty() ? kLogindDefaults[index] : value;
    }
}

// For user 1000 this is ".90-wakecup-lid-1000.new".
std::string temporaryName(uid_t user) {
    return std::string(kTemporaryPrefix) + "-" + std::to_string(user) + ".new";
}

// A name that is already gone counts as removed. On a real failure errno is left for the caller's
// message.
bool removeName(int directory, const std::string& name) {
    return ::unlinkat(directory, name.c_str(), 0) == 0 || errno == ENOENT;
}

// Takes the lock that keeps helpers of different users from interleaving their changes and
// checks. Gives up at `deadline`.
bool lockDirectory(int directory, const System& system, System::Clock::time_point deadline) {
    // Tries without blocking, since a blocking flock() could not keep to the deadline. The lock
    // belongs to the open directory and lasts until its last descriptor is closed.
    while (::flock(directory, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || system.now() >= deadline) {
            return false;
        }
        system.pause();
    }
    return true;
}

// Never negative: once the deadline has passed, the calls to logind get 0 ms.
milliseconds remaining(const System& system, System::Clock::time_point deadline) {
    return std::max(milliseconds(0),
                    std::chrono::duration_cast<milliseconds>(deadline - system.now()));
}

// Reloads logind and waits until it reports `expected`, up to `deadline`.
bool reloadAndWait(const System& system, const LidSettings& expected,
                   System::Clock::time_point deadline) {
    if (!system.reloadLogind(remaining(system, deadline))) {
        return false;
    }
    while (true) {
        // An absent answer never equals `expected`, so a logind that does not respond yet is
        // simply asked again.
        const auto current = system.currentLidSettings(remaining(system, deadline));
        if (current == expected) {
            return true;
        }
        // Checked after the question, so logind is asked at least once even when the reload used
        // up the time.
        if (system.now() >= deadline) {
            return false;
        }
        system.pause();
    }
}

}  // namespace

std::optional<Command> parseArguments(std::span<const std::string_view> arguments) {
    if (arguments.size() != 1) {
        return std::nullopt;
    }
    if (arguments[0] == "prevent") {
        return Command::disableSleep;
    }
    if (arguments[0] == "restore") {
        return Command::restoreSleep;
    }
    if (arguments[0] == "sleep-displays") {
        return Command::displaySleepNow;
    }
    return std::nullopt;
}

// {"ignore", "", "ignore"} passes, while {"ignore", "suspend", "ignore"} does not.
bool ignoresLid(const LidSettings& settings) {
    // An unset HandleLidSwitchExternalPower follows HandleLidSwitch.
    return settings[0] == "ignore" && (settings[1] == "ignore" || settings[1].empty()) &&
           settings[2] == "ignore";
}

std::string describe(const LidSettings& settings) {
    std::string text;
    for (std::size_t i = 0; i < kLidKeys.size(); ++i) {
        text += (i ? ", " : "") + std::string(kLidKeys[i]) + "=" + settings[i];
    }
    return text;
}

// For user 1000 this is "90-wakecup-lid-1000.conf". The number in front makes it sort after lower
// ones, and the later file wins.
std::string dropInName(uid_t user) {
    return "90-wakecup-lid-" + std::to_string(user) + ".conf";
}

// Walks down one piece at a time, each opened relative to the descriptor of its parent, so the
// directory that was checked is the one used next, even if a path is renamed meanwhile.
UniqueFd openDropInDirectory(const std::string& root, uid_t owner, std::string& error) {
    UniqueFd current(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current) {
        error = root + ": " + std::strerror(errno);
        return {};
    }
    // Starts empty for "/", so messages show "/run" and not "//run".
    std::string shown = root == "/" ? "" : root;
    for (const auto& piece : fs::path(kDropInDirectory)) {
        const auto name = piece.string();
        shown += "/" + name;
        // EEXIST is no failure here: whether the existing entry is a real directory is settled by
        // the open that follows.
        if (::mkdirat(current.get(), name.c_str(), 0755) != 0 && errno != EEXIST) {
            error = shown + ": " + std::strerror(errno);
            return {};
        }
        UniqueFd next(
            ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            error = shown + (errno == ELOOP || errno == ENOTDIR
                                 ? ": not a directory"
                                 : ": " + std::string(std::strerror(errno)));
            return {};
        }
        struct stat info{};
        // Reads the opened descriptor, not the path. 022 are the write bits of group and others:
        // 0755 leaves 0 and passes, 0775 leaves 020 and is refused.
        if (::fstat(next.get(), &info) != 0 || info.st_uid != owner || (info.st_mode & 022) != 0) {
            error = shown + ": must be owned by root and writable by no one else";
            return {};
        }
        // Closes the parent and makes this piece the base for the next one.
        current = std::move(next);
    }
    return current;
}

bool writeDropIn(int directory, uid_t user) {
    // A fixed temporary name per user, so removeStaleTemporaries() finds what a crash on a file
    // system without unnamed files left; 0644 whatever the umask, as logind reads it as root.
    const posix::AtomicWriteOptions options{.mode = 0644, .temporaryName = temporaryName(user)};
    // The write returns something that is true on an error, hence the negation.
    return !posix::writeFileAtomically(directory, dropInName(user), kDropInText, options);
}

bool removeDropIn(int directory, uid_t user) {
    if (!removeName(directory, dropInName(user))) {
        return false;
    }
    // Success is reported once the directory itself is synced, so the removal is on its way to
    // storage and not just in memory.
    return ::fsync(directory) == 0;
}

// Call it with the directory lock held: without it, the temporary file of another helper's running
// write could be deleted.
void removeStaleTemporaries(int directory) {
    // closedir() closes the descriptor it was given, and the caller still needs its own. Closing
    // the duplicate does not release the lock, as `directory` keeps the same open file.
    UniqueFd copy(::dup(directory));
    if (!copy) {
        return;
    }
    DIR* listing = ::fdopendir(copy.get());
    if (!listing) {
        return;
    }
    copy.release();        // the listing closes it
    ::rewinddir(listing);  // the copy shares its position with `directory`
    // Names are gathered first and removed after the listing is closed, so the directory does not
    // change while it is read.
    std::vector<std::string> stale;
    while (const auto* entry = ::readdir(listing)) {
        if (std::string_view(entry->d_name).starts_with(kTemporaryPrefix)) {
            stale.emplace_back(entry->d_name);
        }
    }
    ::closedir(listing);
    for (const auto& name : stale) {
        ::unlinkat(directory, name.c_str(), 0);
    }
}

LidSettings configuredLidSettings(const std::string& root) {
    const fs::path base(root);
    LidSettings settings = kLogindDefaults;
    applyFile(base / "etc/systemd/logind.conf", settings);
    // Highest priority first: the first directory that holds a name decides its file.
    const char* directories[] = {"etc/systemd/logind.conf.d", "run/systemd/logind.conf.d",
                                 "usr/local/lib/systemd/logind.conf.d",
                                 "usr/lib/systemd/logind.conf.d"};
    // Sorted by file name, with one path per name. try_emplace() keeps the first path, so a file
    // in etc hides its namesake in usr/lib, and 50-a.conf is applied before 90-b.conf, which then
    // wins.
    std::map<std::string, fs::path> dropIns;
    for (const char* directory : directories) {
        // A missing directory sets this instead of throwing, and the loop moves on to the next
        // one.
        std::error_code error;
        for (fs::directory_iterator it(base / directory, error), end; !error && it != end;
             it.increment(error)) {
            const auto name = it->path().filename().string();
            if (name.ends_with(".conf") && it->is_regular_file(error)) {
                dropIns.try_emplace(name, it->path());
            }
        }
    }
    for (const auto& [name, path] : dropIns) {
        applyFile(path, settings);
    }
    return settings;
}

void liftFileSizeLimit() {
    // A write beyond the limit would otherwise end the process with SIGXFSZ halfway.
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit{};
    limit.rlim_cur = RLIM_INFINITY;
    limit.rlim_max = RLIM_INFINITY;
    // Raising the hard limit takes privilege. Where that is refused, the soft limit is raised to
    // the existing hard one.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 && ::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
}

// Changes the files first, works out from them what logind should report, then reloads and waits
// for exactly that. The lock is held until return, so no other helper changes the directory in
// between.
int runDisableSleep(bool disable, const System& system, std::string& error) {
    if (!system.isRoot) {
        error = "prevent and restore must run as root";
        return 1;
    }
    const auto start = system.now();
    const auto end = start + system.budget;
    // With the default values the change has 10000 - 2500 = 7500 ms, and taking it back may use
    // the time up to 10000 ms.
    const auto changeDeadline = end - system.rollbackReserve;

    const auto directory = openDropInDirectory(system.root, system.directoryOwner, error);
    if (!directory) {
        return 1;
    }
    if (!lockDirectory(directory.get(), system, changeDeadline)) {
        error = "another lid command is still running";
        return 1;
    }
    removeStaleTemporaries(directory.get());

    // Restoring also clears the shared drop-in, but just when the user's own could be removed.
    const bool changed = disable ? writeDropIn(directory.get(), system.caller)
                                 : removeDropIn(directory.get(), system.caller) &&
                                       removeName(directory.get(), std::string(kSharedDropInName));
    if (!changed) {
        error = "cannot change the drop-in: " + std::string(std::strerror(errno));
        return 1;
    }
    // Read back from the files, not assumed: after a restore, another user's drop-in may still be
    // there, and logind is then rightly expected to go on ignoring the lid.
    const auto expected = configuredLidSettings(system.root);
    // A file that sorts later can override the drop-in. Waiting for logind would be pointless
    // then, so the command goes straight to taking the change back.
    if (disable && !ignoresLid(expected)) {
        error = "another logind setting overrides the drop-in: " + describe(expected);
    } else if (reloadAndWait(system, expected, changeDeadline)) {
        return 0;
    } else {
        error = "logind did not take the lid settings " + describe(expected);
    }
    // Just a failed "prevent" is undone; after a failed "restore" the drop-in stays removed.
    if (disable && removeDropIn(directory.get(), system.caller)) {
        // Leave logind as it was before the command, within what is left of the budget.
        reloadAndWait(system, configuredLidSettings(system.root), end);
    }
    // Reached after every failed change, also when taking it back worked; `error` still holds the
    // first reason.
    return 1;
}

}  // namespace wakecup::helper
