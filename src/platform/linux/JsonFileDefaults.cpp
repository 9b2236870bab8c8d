#include "platform/linux/JsonFileDefaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace wakecup::linux_backend {
namespace fs = std::filesystem;

namespace {

bool writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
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
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        return;  // missing or unreadable: empty
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = nlohmann::json::parse(buffer.str(), nullptr, /*allow_exceptions=*/false);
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
    write();
}

bool JsonFileDefaults::write() {
    std::error_code error;
    fs::create_directories(file_.parent_path(), error);
    if (fileIsCorrupt_ && movedAsideTo_.empty()) {
        auto aside = file_;
        aside += ".corrupt-" + std::to_string(std::time(nullptr));
        fs::rename(file_, aside, error);
        if (error) {
            return false;  // never overwrite what we could not keep
        }
        movedAsideTo_ = aside;
    }
    std::string temporary = file_.string() + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = writeAll(fd, values_.dump(2) + "\n") && fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), file_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace wakecup::linux_backend
