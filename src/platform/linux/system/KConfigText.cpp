// SPDX-License-Identifier: MIT
#include "platform/linux/system/KConfigText.h"

namespace wakecup::linux_backend {
namespace {

// Finds and edits keys by scanning the text line by line, with no parsed copy to keep in step. A
// lookup first finds the group's span of byte offsets, then the key's line inside it. Offsets hold
// only until the text changes, so every public call searches afresh and an edit must not reuse an
// older span.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Line ends are stripped only from the right, which lets callers pass a whole line with its "\n"
// or "\r\n".
std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin &&
           (isBlank(text[end - 1]) || text[end - 1] == '\r' || text[end - 1] == '\n')) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Returns the start of the next line, or the text's size for a last line without a newline. It is
// always past `start` while text remains, so the scanning loops end.
std::size_t lineEnd(const std::string& text, std::size_t start) {
    const auto end = text.find('\n', start);
    return end == std::string::npos ? text.size() : end + 1;
}

bool isHeader(const std::string& line) {
    const auto clean = trimmed(line);
    return !clean.empty() && clean.front() == '[' && clean.back() == ']';
}

}  // namespace

KConfigText::KConfigText(std::string text) : text_(std::move(text)) {}

std::vector<std::string> KConfigText::groups() const {
    std::vector<std::string> result;
    for (std::size_t start = 0; start < text_.size(); start = lineEnd(text_, start)) {
        const auto line = text_.substr(start, lineEnd(text_, start) - start);
        if (isHeader(line)) {
            result.push_back(trimmed(line));
        }
    }
    return result;
}

// The first header equal to `group` wins and a later repeat is not looked at. In
// "[A]\nk=1\n[B]\n", group [A] has header 0, begin 4 and end 8.
std::optional<KConfigText::Span> KConfigText::find(const std::string& group) const {
    std::optional<Span> span;
    for (std::size_t start = 0; start < text_.size(); start = lineEnd(text_, start)) {
        const auto end = lineEnd(text_, start);
        const auto line = text_.substr(start, end - start);
        if (!isHeader(line)) {
            continue;
        }
        // Checked before the name is compared, so the next header closes the span even if it
        // repeats the same group.
        if (span) {
            span->end = start;
            return span;
        }
        if (trimmed(line) == group) {
            span = Span{end, text_.size(), start};
        }
    }
    return span;
}

// Only the first '=' splits the line, so a value may contain more of them. For "k = 1" at offset 0
// the result is 0 and 3, the blank before the value still included.
std::optional<std::pair<std::size_t, std::size_t>> KConfigText::findKey(
    const Span& span, const std::string& key) const {
    for (std::size_t start = span.begin; start < span.end; start = lineEnd(text_, start)) {
        const auto line = text_.substr(start, lineEnd(text_, start) - start);
        const auto equals = line.find('=');
        if (equals == std::string::npos || trimmed(line.substr(0, equals)) != key) {
            continue;
        }
        return std::pair{start, start + equals + 1};
    }
    return std::nullopt;
}

// A key with nothing after its '=' gives an empty string, which is different from absent.
std::optional<std::string> KConfigText::value(const std::string& group,
                                              const std::string& key) const {
    const auto span = find(group);
    if (!span) {
        return std::nullopt;
    }
    const auto found = findKey(*span, key);
    if (!found) {
        return std::nullopt;
    }
    const auto end = lineEnd(text_, found->first);
    return trimmed(text_.substr(found->second, end - found->second));
}

void KConfigText::set(const std::string& group, const std::string& key, const std::string& value) {
    auto span = find(group);
    if (!span) {
        if (!text_.empty() && text_.back() != '\n') {
            // Still without a line break at the end, so that removing the group gives it back.
            text_ += "\n\n" + group + "\n" + key + "=" + value;
            return;
        }
        if (!text_.empty()) {
            text_ += '\n';  // KDE writes a blank line between groups
        }
        text_ += group + "\n" + key + "=" + value + "\n";
        return;
    }
    if (const auto found = findKey(*span, key)) {
        // Only the value changes; spacing and the line's end stay.
        auto end = lineEnd(text_, found->first);
        if (end > found->second && text_[end - 1] == '\n') {
            --end;
        }
        if (end > found->second && text_[end - 1] == '\r') {
            --end;
        }
        auto valueStart = found->second;
        while (valueStart < end && isBlank(text_[valueStart])) {
            ++valueStart;
        }
        text_.replace(valueStart, end - valueStart, value);
        return;
    }
    // After the group's last line that is not blank.
    auto insertAt = span->begin;
    for (std::size_t start = span->begin; start < span->end; start = lineEnd(text_, start)) {
        if (!trimmed(text_.substr(start, lineEnd(text_, start) - start)).empty()) {
            insertAt = lineEnd(text_, start);
        }
    }
    std::string line = key + "=" + value + "\n";
    if (insertAt > 0 && text_[insertAt - 1] != '\n') {
        // A last line without its line break keeps that form: removing this line gives it back.
        line = "\n" + key + "=" + value;
    }
    text_.insert(insertAt, line);
}

void KConfigText::remove(const std::string& group, const std::string& key) {
    const auto span = find(group);
    if (!span || !findKey(*span, key)) {
        return;
    }
    removeKey(group, key);
    removeEmptyGroup(group);
}

void KConfigText::removeKey(const std::string& group, const std::string& key) {
    const auto span = find(group);
    if (!span) {
        return;
    }
    if (const auto found = findKey(*span, key)) {
        auto begin = found->first;
        const auto end = lineEnd(text_, begin);
        // The last line, without a line break: the one before it loses its own.
        if (end == text_.size() && text_.back() != '\n' && begin > 0) {
            --begin;
        }
        text_.erase(begin, end - begin);
    }
}

bool KConfigText::removeEmptyGroup(const std::string& group) {
    const auto left = find(group);
    if (!left) {
        return true;
    }
    for (std::size_t start = left->begin; start < left->end; start = lineEnd(text_, start)) {
        if (!trimmed(text_.substr(start, lineEnd(text_, start) - start)).empty()) {
            return false;
        }
    }
    // The group is empty: it goes too, and at the end of the file with the blank line that set()
    // put before it.
    auto begin = left->header;
    const auto end = left->end;
    if (end == text_.size() && begin >= 2 && text_[begin - 1] == '\n' && text_[begin - 2] == '\n') {
        // Both line breaks when the file ended without one before set() added the group.
        begin -= text_.back() == '\n' ? 1 : 2;
    }
    text_.erase(begin, end - begin);
    return true;
}

}  // namespace wakecup::linux_backend
