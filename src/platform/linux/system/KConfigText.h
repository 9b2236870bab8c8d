// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wakecup::linux_backend {

// A KDE configuration file as text, edited one line at a time so that every byte it does not
// change stays as it was: setting a key back to its old value, or removing a key (and a group)
// that was added, gives back the very same file. Groups are named by their header line, such as
// "[AC][HandleButtonEvents]".
class KConfigText {
  public:
    explicit KConfigText(std::string text);

    const std::string& text() const { return text_; }
    std::vector<std::string> groups() const;
    // The key's value, absent when the group or the key is not there.
    std::optional<std::string> value(const std::string& group, const std::string& key) const;
    // Sets the key, adding it (and its group) at the end when missing.
    void set(const std::string& group, const std::string& key, const std::string& value);
    // Removes the key, and its group when nothing is left in it.
    void remove(const std::string& group, const std::string& key);
    // Removes the key only; its group stays, if empty.
    void removeKey(const std::string& group, const std::string& key);
    // Removes the group when nothing is in it; false when it holds something.
    bool removeEmptyGroup(const std::string& group);

  private:
    struct Span {
        std::size_t begin = 0;  // first line after the header
        std::size_t end = 0;    // start of the next header, or the end of the text
        std::size_t header = 0;
    };
    std::optional<Span> find(const std::string& group) const;
    // The line holding `key` in `span`: its start and the start of its value.
    std::optional<std::pair<std::size_t, std::size_t>> findKey(const Span& span,
                                                               const std::string& key) const;

    std::string text_;
};

}  // namespace wakecup::linux_backend
