// SPDX-License-Identifier: MIT
#include "platform/linux/system/PowerDevilLidLever.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "platform/linux/Logging.h"
#include "platform/linux/SmallFile.h"
#include "platform/linux/system/HolderProcess.h"
#include "platform/linux/system/SdBus.h"
#include "platform/posix/AtomicFile.h"

namespace wakecup::linux_backend {
namespace {

// Turns PowerDevil's lid action off, and back, by editing its configuration file and asking it
// over the session bus to reload. begin() loads the file into `config_`; targets(), read() and
// write() then work on that text in memory, and end() drops it. apply() is the step that reaches
// the disk: it saves the text, calls refreshStatus and, when engaging, checks the action
// PowerDevil reports as live. Removing a group or the file is only noted by write() and decided in
// save(), when it is known whether anything is left inside.
constexpr const char* kService = "org.kde.Solid.PowerManagement";
constexpr const char* kPath = "/org/kde/Solid/PowerManagement";
constexpr const char* kButtonsPath = "/org/kde/Solid/PowerManagement/Actions/HandleButtonEvents";
constexpr const char* kButtons = "org.kde.Solid.PowerManagement.Actions.HandleButtonEvents";
constexpr const char* kWhy = "KDE handles power events";
// Written to the file as "0" and expected back from the running PowerDevil in apply().
constexpr int kNoAction = 0;
constexpr const char* kProgram = "org_kde_powerdevil";
// PowerDevil's program is some hundreds of kilobytes.
constexpr std::size_t kProgramLimit = std::size_t{32} << 20;

// Where distributions install PowerDevil: Debian's multiarch libexec, then the others'.
std::vector<std::filesystem::path> installedPrograms(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> programs;
    std::error_code error;
    // A missing directory just gives no entries. increment() resets `error`, so a failed
    // is_directory() skips that entry only, while a failed step ends the scan.
    for (std::filesystem::directory_iterator it(root / "usr/lib", error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_directory(error) &&
            it->path().filename().string().find("-linux-") != std::string::npos) {
            programs.push_back(it->path() / "libexec" / kProgram);
        }
    }
    // Directory order is unspecified; sorting makes the search order the same on each run. The
    // paths may not exist, which plasmaVersion() allows for.
    std::sort(programs.begin(), programs.end());
    programs.push_back(root / "usr/libexec" / kProgram);
    programs.push_back(root / "usr/lib" / kProgram);
    return programs;
}
constexpr const char* kFile = "file";
constexpr const char* kPresent = "present";
// Longer than any group, key or value the lever writes.
constexpr std::size_t kTextLimit = 256;

// Cuts after the last bracket: "[AC][HandleButtonEvents]lidAction" gives
// "[AC][HandleButtonEvents]" and "lidAction". A group header alone gives an empty key, and a
// location without a bracket, such as "file", gives two empty strings.
std::pair<std::string, std::string> splitLocation(const std::string& location) {
    const auto bracket = location.rfind(']');
    if (bracket == std::string::npos) {
        return {};
    }
    return {location.substr(0, bracket + 1), location.substr(bracket + 1)};
}

// `notRunning` is kept apart from `failed` because apply() accepts it when giving back but not
// when engaging.
enum class Refresh : std::uint8_t { done, notRunning, failed };

Refresh refreshStatus(sd_bus* bus) {
    SdBusError error;
    const int result = sd_bus_call_method(bus, kService, kPath, kService, "refreshStatus",
                                          error.get(), nullptr, "");
    if (result >= 0) {
        return Refresh::done;
    }
    // These are the errors the bus gives when no process owns the service name, as opposed to a
    // PowerDevil that answered badly or not at all.
    if (sd_bus_error_has_name(error.get(), SD_BUS_ERROR_SERVICE_UNKNOWN) ||
        sd_bus_error_has_name(error.get(), SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
        return Refresh::notRunning;
    }
    logDBusFailure("PowerDevil refreshStatus", result, error.get()->name, error.get()->message);
    return Refresh::failed;
}

std::optional<int> liveLidAction(sd_bus* bus) {
    SdBusError error;
    sd_bus_message* raw = nullptr;
    if (const int result = sd_bus_call_method(bus, kService, kButtonsPath, kButtons, "lidAction",
                                              error.get(), &raw, "");
        result < 0) {
        logDBusFailure("PowerDevil lidAction", result, error.get()->name, error.get()->message);
        return std::nullopt;
    }
    // The reply belongs to the caller, so it is handed to its owner before the read below can
    // return early.
    SdBusMessage reply(raw);
    std::int32_t action = -1;
    if (sd_bus_message_read(reply.get(), "i", &action) < 0) {
        return std::nullopt;
    }
    return action;
}

}  // namespace

// Relative paths in the environment are ignored. The result is empty when neither variable holds
// an absolute path.
std::filesystem::path userConfigDirectory() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
        return config;
    }
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        return std::filesystem::path(home) / ".config";
    }
    return {};
}

PowerDevilLidLever::PowerDevilLidLever(std::filesystem::path recordFile,
                                       std::filesystem::path configFile, uid_t uid, int plasma,
                                       std::filesystem::path root)
    : RecordedLidLever(std::move(recordFile)),
      configFile_(std::move(configFile)),
      uid_(uid),
      plasma_(plasma),
      root_(std::move(root)) {}

std::optional<int> PowerDevilLidLever::plasmaVersion(const platform::LidSwitchHolder& holder,
                                                     const std::filesystem::path& root) {
    const auto procRoot = root / "proc";
    if (processMaps(holder.pid, "libKF6", procRoot) == true) {
        return 6;
    }
    if (processMaps(holder.pid, "libKF5", procRoot) == true) {
        return 5;
    }
    // Its process cannot be read: the program that runs is the one installed.
    for (const auto& program : installedPrograms(root)) {
        // The name of a linked library stands as plain text in the binary, so a search for it is
        // enough. Programs that are missing or unreadable are passed over, and the first one that
        // names either library decides.
        const auto binary = readSmallFile(program, kProgramLimit);
        if (binary.status != SmallFile::Status::read) {
            continue;
        }
        if (binary.text.find("libKF6") != std::string::npos) {
            return 6;
        }
        if (binary.text.find("libKF5") != std::string::npos) {
            return 5;
        }
    }
    return std::nullopt;
}

bool PowerDevilLidLever::handles(const platform::LidSwitchHolder& holder) const {
    if (holder.uid != uid_) {
        return false;  // another user's session reads another user's files
    }
    // The reason text of the lock is compared only when the holder's program is not known; a known
    // program has to match by name, whatever reason it gives.
    if (holder.program.empty() ? holder.why != kWhy : holder.program != kProgram) {
        return false;
    }
    // An absent version equals no number, so a PowerDevil of unknown version is not handled.
    return plasmaVersion(holder, root_) == plasma_;
}

// A missing file starts as empty text, so that setting a key can create it; one that is there but
// cannot be read fails, or save() would replace contents that were never seen. The notes of an
// earlier round are cleared, as they would otherwise remove groups from the new text.
bool PowerDevilLidLever::begin() {
    const auto file = readSmallFile(configFile_);
    if (file.status == SmallFile::Status::read) {
        config_.emplace(file.text);
    } else if (file.status == SmallFile::Status::missing) {
        config_.emplace(std::string());
    } else {
        qCDebug(lcLid) << "PowerDevil settings not readable:" << configFile_.c_str();
        return false;
    }
    fileExists_ = file.status == SmallFile::Status::read;
    changed_ = false;
    groupsToRemove_.clear();
    fileToRemove_ = false;
    keptGroups_.clear();
    fileKept_ = false;
    return true;
}

bool PowerDevilLidLever::fits(const LeverSetting& setting) {
    // What is written goes into the file as one line: no line breaks, nothing oversized.
    const auto plain = [](const std::string& text) {
        return text.size() <= kTextLimit && text.find_first_of("\n\r") == std::string::npos;
    };
    if (setting.location == kFile) {
        return true;
    }
    const auto [group, key] = splitLocation(setting.location);
    // An equals sign in the key would move the point where the line divides into key and value.
    return !group.empty() && group.front() == '[' && plain(group) && plain(key) &&
           key.find('=') == std::string::npos && plain(setting.written) &&
           (!setting.before || plain(*setting.before));
}

void PowerDevilLidLever::end() {
    config_.reset();
}

// The file comes first, then each group followed by its key, so two groups give 1 + 2 * 2 = 5
// targets. Recording the file and the groups as well as the keys is what tells an added group from
// one that was there before.
std::optional<std::vector<RecordedLidLever::Target>> PowerDevilLidLever::targets() {
    if (!config_) {
        return std::nullopt;  // not begun
    }
    std::vector<Target> targets{{kFile, kPresent}};
    for (const auto& group : lidGroups(*config_)) {
        targets.push_back({group, kPresent});
        targets.push_back({group + lidKey(), std::to_string(kNoAction)});
    }
    return targets;
}

// For the file and for a group the value is "present" or absent; for a key it is the text from the
// configuration.
RecordedLidLever::Value PowerDevilLidLever::read(const std::string& location) {
    const auto present = [](bool there) {
        return Value{true, there ? std::optional<std::string>(kPresent) : std::nullopt};
    };
    if (location == kFile) {
        // A file that save() kept because it still held settings reads as absent, which is what
        // write() was asked for. Groups in `keptGroups_` are treated the same way below.
        return present(fileExists_ && !fileKept_);
    }
    const auto [group, key] = splitLocation(location);
    if (group.empty() || !config_) {
        return {};
    }
    if (key.empty()) {
        const auto groups = config_->groups();
        return present(std::find(groups.begin(), groups.end(), group) != groups.end() &&
                       std::find(keptGroups_.begin(), keptGroups_.end(), group) ==
                           keptGroups_.end());
    }
    return {true, config_->value(group, key)};
}

// Changes the text in memory only; save() brings it to disk.
bool PowerDevilLidLever::write(const std::string& location,
                               const std::optional<std::string>& value) {
    if (!config_) {
        return false;
    }
    if (location == kFile || splitLocation(location).second.empty()) {
        // Made by the first key set in it; taken away only once empty, at save().
        if (!value) {
            // The cast gives both branches the type void, which push_back() returns.
            location == kFile ? void(fileToRemove_ = true) : groupsToRemove_.push_back(location);
            changed_ = true;
        }
        return location == kFile || !splitLocation(location).first.empty();
    }
    const auto [group, key] = splitLocation(location);
    if (value) {
        config_->set(group, key, *value);
    } else {
        // Leaves the group's header even if nothing else is in it: a group that was there and
        // empty before must stay. An added one goes through a write of its own, with the group as
        // location.
        config_->removeKey(group, key);
    }
    changed_ = true;
    return true;
}

// Does nothing when no write() changed anything, so an untouched file is not rewritten.
bool PowerDevilLidLever::save() {
    if (!changed_) {
        return true;
    }
    if (!config_) {
        return false;
    }
    // Empty groups have to go before the test for empty text below: a header left behind would
    // keep an added file from being removed.
    for (const auto& group : groupsToRemove_) {
        if (!config_->removeEmptyGroup(group)) {
            keptGroups_.push_back(group);
        }
    }
    groupsToRemove_.clear();
    if (fileToRemove_) {
        fileToRemove_ = false;
        if (config_->text().empty()) {
            // A file that has already disappeared is as good as removed.
            if (::unlink(configFile_.c_str()) != 0 && errno != ENOENT) {
                return false;
            }
            fileExists_ = false;
            changed_ = false;
            return true;
        }
        fileKept_ = true;
    }
    // A file linked from elsewhere (a dotfiles checkout) is written where it lives.
    std::error_code error;
    auto target = configFile_;
    if (std::filesystem::is_symlink(configFile_, error)) {
        target = std::filesystem::canonical(configFile_, error);
        if (error) {
            return false;  // a link to nowhere: not ours to replace
        }
    }
    struct stat info{};
    posix::AtomicWriteOptions options;
    if (::stat(target.c_str(), &info) == 0) {
        // Carries the permissions over to the rewritten file. The mask drops the file type:
        // 0100600 becomes 0600. Without an existing file the writer's default mode applies.
        options.mode = info.st_mode & 07777;
    }
    // The error is not looked at because the write below fails if the directory is still missing.
    std::filesystem::create_directories(target.parent_path(), error);
    if (const auto failed = posix::writeFileAtomically(target, config_->text(), options)) {
        qCDebug(lcLid) << "PowerDevil settings not written:" << target.c_str()
                       << failed.message().c_str();
        return false;
    }
    // Cleared only after the write succeeded, so after a failure the next save() tries again.
    changed_ = false;
    fileExists_ = true;
    return true;
}

// The file is saved first because PowerDevil is then told to read it. Engaging needs a PowerDevil
// that reloaded and now reports no action; giving back also succeeds when none is running. Without
// a session bus both fail, though the file has been saved by then.
bool PowerDevilLidLever::apply(bool engaging) {
    if (!save()) {
        return false;
    }
    auto bus = openSessionBus();
    const auto refreshed = bus ? refreshStatus(bus.get()) : Refresh::failed;
    if (!engaging) {
        // A PowerDevil that is not running reads the file when it starts; one that is running
        // keeps the lever's action until it has reloaded.
        return refreshed != Refresh::failed;
    }
    if (refreshed != Refresh::done) {
        return false;
    }
    const auto live = liveLidAction(bus.get());
    // An absent answer differs from 0 as well, so a PowerDevil that cannot be asked counts as not
    // engaged; the log shows -1 for it.
    if (live != kNoAction) {
        qCDebug(lcLid) << "PowerDevil kept lid action" << live.value_or(-1);
        return false;
    }
    return true;
}

}  // namespace wakecup::linux_backend
