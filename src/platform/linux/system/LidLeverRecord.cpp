// SPDX-License-Identifier: MIT
#include "platform/linux/system/LidLeverRecord.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include "platform/linux/Logging.h"
#include "platform/linux/SmallFile.h"
#include "platform/posix/AtomicFile.h"

namespace wakecup::linux_backend {
namespace {

// A record names a handful of settings; anything larger is not one.
constexpr std::size_t kRecordLimit = std::size_t{64} * 1024;
// The marks keep an empty value apart from no value: a `before` that is an empty string is stored
// as "=", one that was unset as "!".
constexpr char kSet = '=';
constexpr char kUnset = '!';
constexpr const char* kGivenBack = "given";

// Tab ends a field and newline ends a line in the record, so neither may appear raw in a value.
// The backslash is doubled too, or a value that really holds a backslash followed by t would come
// back from unescape() as a tab.
std::string escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Undoes escape(). Absent for a sequence escape() cannot produce, which parseLine() takes as a
// sign that the line is damaged.
std::optional<std::string> unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the character after the backslash; text that ends in a single backslash has
        // none.
        if (++i == text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

// Keeps empty fields, so n separators give n + 1 fields: "a=b=" split at '=' gives "a", "b" and
// "". parseLine() relies on this when it counts fields.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto end = line.find(separator, start);
        // Without a further separator `end` is npos, and npos - start is at least what is left, so
        // substr() takes the rest of the line.
        fields.push_back(line.substr(start, end - start));
        if (end == std::string::npos) {
            return fields;
        }
        start = end + 1;
    }
}

// "location TAB before TAB written", then "TAB given" once given back but not seen taken;
// `before` is "=value" or "!" for a setting that was unset.
std::optional<LeverSetting> parseLine(const std::string& line) {
    // Splitting comes before unescaping: a tab inside a value is still a backslash and a t here
    // and cannot shift the fields.
    const auto fields = split(line, '\t');
    const bool givenBack = fields.size() == 4 && fields[3] == kGivenBack;
    // A line with four fields whose last is not "given" fails this test, and the older form below
    // refuses it as well because it has tabs.
    if ((fields.size() == 3 || givenBack) && !fields[1].empty() && !fields[2].empty() &&
        fields[2][0] == kSet) {
        auto location = unescape(fields[0]);
        auto written = unescape(fields[2].substr(1));
        if (!location || location->empty() || !written) {
            return std::nullopt;
        }
        LeverSetting setting{std::move(*location), std::nullopt, std::move(*written), givenBack};
        // "=" alone gives an empty string, which is still a value to write back. The unset mark
        // must be the whole field, so "!x" is refused.
        if (fields[1][0] == kSet) {
            setting.before = unescape(fields[1].substr(1));
            if (!setting.before) {
                return std::nullopt;
            }
        } else if (fields[1] != std::string(1, kUnset)) {
            return std::nullopt;
        }
        return setting;
    }
    // Records of earlier versions, xfconf only: "property u|i value" or "property unset". What
    // they wrote was always 0 of the same type.
    std::istringstream words(line);
    // For example "/a/b u 3" becomes location "/a/b", before "u 3", written "u 0".
    std::string property;
    std::string type;
    long long value = 0;
    if (fields.size() != 1 || !(words >> property >> type) || property.empty() ||
        property[0] != '/') {
        return std::nullopt;
    }
    if (type == "unset") {
        return LeverSetting{property, std::nullopt, "u 0"};
    }
    // A number that is missing or does not fit a long long fails the extraction, and the line is
    // refused.
    if ((type == "u" || type == "i") && (words >> value)) {
        return LeverSetting{property, type + " " + std::to_string(value), type + " 0"};
    }
    return std::nullopt;
}

}  // namespace

LidLeverRecord::LidLeverRecord(std::filesystem::path file) : file_(std::move(file)) {}

// A missing file leaves the status at `none`, while one that is too large or cannot be read gives
// `unusable`. Damaged lines do not change the status, so `read` can come with fewer settings than
// the file has lines, or with none.
LidLeverRecord::Contents LidLeverRecord::load() const {
    const auto file = readSmallFile(file_, kRecordLimit);
    Contents contents;
    switch (file.status) {
        case SmallFile::Status::missing:
            return contents;
        case SmallFile::Status::read:
            break;
        case SmallFile::Status::tooLarge:
        case SmallFile::Status::unusable:
            qCDebug(lcLid) << "lid record is not a readable file:" << file_.c_str();
            contents.status = Status::unusable;
            return contents;
    }
    contents.status = Status::read;
    for (const auto& line : split(file.text, '\n')) {
        // save() ends each line with a newline, so the last field of the split is empty.
        if (line.empty()) {
            continue;
        }
        // A damaged line gives back nothing rather than something wrong.
        if (auto setting = parseLine(line)) {
            contents.settings.push_back(std::move(*setting));
        } else {
            qCDebug(lcLid) << "lid record line skipped:" << line.c_str();
        }
    }
    return contents;
}

// A setting at "x" that was unset and got "0" is written as x, tab, "!", tab, "=0". An empty list
// still writes a file; clear() is what takes the record away.
bool LidLeverRecord::save(const std::vector<LeverSetting>& settings) const {
    std::string text;
    for (const auto& setting : settings) {
        text += escape(setting.location);
        text += '\t';
        text += setting.before ? kSet + escape(*setting.before) : std::string(1, kUnset);
        text += '\t';
        text += kSet + escape(setting.written);
        if (setting.givenBack) {
            text += '\t';
            text += kGivenBack;
        }
        text += '\n';
    }
    const auto directory = file_.parent_path();
    // Tries the last directory alone first, with access for the owner only. One that is already
    // there is used with the mode it has.
    if (!directory.empty() && ::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        std::error_code ignored;
        // Only the parents are made here, with default permissions; the last directory is left to
        // the second mkdir() so that it gets 0700. An error can be ignored because that mkdir()
        // then fails too.
        std::filesystem::create_directories(directory.parent_path(), ignored);
        if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
            qCDebug(lcLid) << "lid record directory could not be made:" << directory.c_str();
            return false;
        }
    }
    if (const auto error = posix::writeFileAtomically(file_, text)) {
        qCDebug(lcLid) << "lid record could not be written:" << file_.c_str()
                       << error.message().c_str();
        return false;
    }
    return true;
}

// A record that is already gone counts as removed, so calling this twice is fine.
bool LidLeverRecord::clear() const {
    return ::unlink(file_.c_str()) == 0 || errno == ENOENT;
}

// Only absolute paths are taken from the environment, as a relative one would depend on the
// working directory. With HOME=/home/u and no XDG_STATE_HOME, "x" gives
// /home/u/.local/state/wakecup/x.
std::filesystem::path LidLeverRecord::defaultFile(const std::string& name) {
    std::filesystem::path base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = std::filesystem::path(home) / ".local" / "state";
    } else {
        base = "/tmp";
    }
    return base / "wakecup" / name;
}

}  // namespace wakecup::linux_backend
