#include "LidSwitch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace wakecup::helper {
namespace {

namespace fs = std::filesystem;

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int fd_;
};

fs::path dropInDirectory(const std::string& root) {
    return fs::path(root) / kDropInDirectory;
}

bool syncDirectory(const fs::path& directory) {
    Fd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const auto written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Blanks inside the text stay. The carriage return is in the set so that files with CRLF line ends
// read the same; getline has already taken the newline.
std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Applies the HandleLidSwitch assignments of one file, in order.
void applyFile(const fs::path& file, std::string& action) {
    std::ifstream in(file);
    std::string line;
    bool inLogin = false;
    while (std::getline(in, line)) {
        const auto text = trim(line);
        if (text.empty() || text.front() == '#' || text.front() == ';') {
            continue;
        }
        if (text.front() == '[') {
            inLogin = text == "[Login]";
            continue;
        }
        const auto equals = text.find('=');
        if (!inLogin || equals == std::string::npos ||
            trim(text.substr(0, equals)) != "HandleLidSwitch") {
            continue;
        }
        const auto value = trim(text.substr(equals + 1));
        action = value.empty() ? "suspend" : value;
    }
}

}  // namespace

std::optional<Command> parseArguments(std::span<const std::string_view> arguments) {
    if (arguments.size() == 1 && arguments[0] == "displaysleepnow") {
        return Command::displaySleepNow;
    }
    if (arguments.size() == 3 && arguments[0] == "-a" && arguments[1] == "disablesleep") {
        if (arguments[2] == "1") {
            return Command::disableSleep;
        }
        if (arguments[2] == "0") {
            return Command::restoreSleep;
        }
    }
    return std::nullopt;
}

bool writeDropIn(const std::string& root) {
    const auto directory = dropInDirectory(root);
    std::error_code error;
    fs::create_directories(directory, error);
    if (error || !fs::is_directory(directory, error)) {
        return false;
    }
    const auto target = directory / kDropInName;
    auto temporary = (directory / ("." + std::string(kDropInName) + ".XXXXXX")).string();
    Fd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return false;
    }
    const bool written =
        ::fchmod(fd.get(), 0644) == 0 && writeAll(fd.get(), kDropInText) && ::fsync(fd.get()) == 0;
    if (!fd.close() || !written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return syncDirectory(directory);
}

bool removeDropIn(const std::string& root) {
    const auto directory = dropInDirectory(root);
    const auto target = directory / kDropInName;
    if (::unlink(target.c_str()) != 0) {
        return errno == ENOENT || errno == ENOTDIR;
    }
    return syncDirectory(directory);
}

std::string configuredLidSwitchAction(const std::string& root) {
    const fs::path base(root);
    std::string action = "suspend";
    applyFile(base / "etc/systemd/logind.conf", action);
    // Highest priority first: the first directory that holds a name decides its file.
    const char* directories[] = {"etc/systemd/logind.conf.d", "run/systemd/logind.conf.d",
                                 "usr/local/lib/systemd/logind.conf.d",
                                 "usr/lib/systemd/logind.conf.d"};
    std::map<std::string, fs::path> dropIns;
    for (const char* directory : directories) {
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
        applyFile(path, action);
    }
    return action;
}

int runDisableSleep(bool disable, const System& system) {
    if (!system.isRoot) {
        return 1;
    }
    if (!(disable ? writeDropIn(system.root) : removeDropIn(system.root))) {
        return 1;
    }
    const auto expected = configuredLidSwitchAction(system.root);
    auto tookEffect = [&] {
        if (disable && expected != "ignore") {
            return false;  // a later drop-in overrides ours
        }
        if (!system.reloadLogind()) {
            return false;
        }
        for (int attempt = 0; attempt < system.attempts; ++attempt) {
            if (attempt > 0) {
                system.pause();
            }
            if (system.currentLidSwitchAction() == expected) {
                return true;
            }
        }
        return false;
    }();
    if (tookEffect) {
        return 0;
    }
    if (disable && removeDropIn(system.root)) {
        system.reloadLogind();  // leave no half-done change behind
    }
    return 1;
}

}  // namespace wakecup::helper
