// SPDX-License-Identifier: MIT
#include "platform/linux/JsonFileDefaults.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/linux/BoundedJson.h"
#include "platform/linux/Logging.h"
#include "platform/linux/SmallFile.h"
#include "platform/posix/AtomicFile.h"

namespace wakecup::linux_backend {
namespace fs = std::filesystem;

namespace {

// Where writing `file` should land: the file a chain of links ends in, so a link the user made
// (dotfiles) stays a link. A link that ends in something other than a regular file or nothing,
// or that loops, is replaced itself.
fs::path writeTarget(const fs::path& file) {
    fs::path current = file;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info{};
        if (::lstat(current.c_str(), &info) != 0) {
            return errno == ENOENT ? current : file;
        }
        if (S_ISREG(info.st_mode)) {
            return current;
        }
        if (!S_ISLNK(info.st_mode)) {
            return file;
        }
        std::error_code error;
        const auto target = fs::read_symlink(current, error);
        if (error) {
            return file;
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return file;
}

}  // namespace

fs::path JsonFileDefaults::standardLocation() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (configHome != nullptr && configHome[0] == '/') {
        base = configHome;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home != nullptr ? home : "/") / ".config";
    }
    return base / "wakecup" / "defaults.json";
}

JsonFileDefaults::JsonFileDefaults(fs::path file) : file_(std::move(file)) {
    // A FIFO, a device or a huge file must neither hang the start nor fill the memory; like a
    // file we cannot read, it is kept and set aside at the first write, never overwritten.
    const auto contents = readSmallFile(file_);
    if (contents.status == SmallFile::Status::missing) {
        return;
    }
    auto parsed = contents.status == SmallFile::Status::read ? parseBoundedJson(contents.text)
                                                             : nlohmann::json();
    if (parsed.is_object()) {
        values_ = std::move(parsed);
    } else {
        fileIsCorrupt_ = true;
    }
}

std::optional<platform::DefaultsValue> JsonFileDefaults::object(std::string_view key) const {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) {
        return std::nullopt;
    }
    if (it->is_boolean()) {
        return platform::DefaultsValue(it->get<bool>());
    }
    if (it->is_number_integer()) {
        return platform::DefaultsValue(it->get<std::int64_t>());
    }
    if (it->is_number_float()) {
        return platform::DefaultsValue(it->get<double>());
    }
    if (it->is_string()) {
        return platform::DefaultsValue(it->get<std::string>());
    }
    return std::nullopt;
}

void JsonFileDefaults::set(std::string_view key, platform::DefaultsValue value) {
    std::visit([&](const auto& v) { values_[std::string(key)] = v; }, value);
    // The value stays in memory for this run either way; a bug report needs to say why it did
    // not reach the disk.
    if (const auto error = write()) {
        qCDebug(lcSettings).noquote() << QStringLiteral("cannot write the settings file %1: %2")
                                             .arg(QString::fromStdString(file_.string()),
                                                  QString::fromStdString(error.message()));
    }
}

std::error_code JsonFileDefaults::write() {
    std::error_code error;
    fs::create_directories(file_.parent_path(), error);
    if (error) {
        return error;
    }
    const fs::path target = writeTarget(file_);
    if (fileIsCorrupt_ && movedAsideTo_.empty()) {
        auto aside = target;
        aside += ".corrupt-" + std::to_string(std::time(nullptr));
        if (::rename(target.c_str(), aside.c_str()) == 0) {
            movedAsideTo_ = aside;
        } else if (errno != ENOENT) {
            return {errno, std::generic_category()};  // never overwrite what we could not keep
        }
        fileIsCorrupt_ = false;
    }
    // The default mode, 0600: only the owner reads the settings.
    return posix::writeFileAtomically(target, values_.dump(2) + "\n");
}

}  // namespace wakecup::linux_backend
