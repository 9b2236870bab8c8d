// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ScratchDirectory.h"

namespace wakecup::testing {

// A scratch directory whose files the lid tests name as plain strings.
class TempDir : public ScratchDirectory {
  public:
    // The label is handed to the base class; its effect on the directory's name is decided there.
    TempDir() : ScratchDirectory("lid") {}
    // Returns a plain string, so the result can go straight into shell text or an argument list.
    // It only joins the names and creates nothing.
    std::string operator/(const std::string& name) const { return (path() / name).string(); }
};

// Replaces the whole file, then sets the mode with chmod, so the umask cannot take bits away from
// `mode`.
inline void writeFile(const std::string& path, const std::string& content, mode_t mode = 0644) {
    {
        // The inner scope closes the stream, so the bytes are flushed before the mode changes and
        // before the caller looks at the file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    ::chmod(path.c_str(), mode);
}

// Returns the exact bytes, line feeds included. A file that cannot be opened gives an empty
// string, the same answer as an empty file.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Splits at line feeds and drops them: "a\nb" and "a\nb\n" both give two lines, while an empty or
// unopened file gives none.
inline std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Polls `condition` (real time) until it holds or `limit` passes.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    // The steady clock keeps the limit independent of changes to the wall clock.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // The time is looked at only after the condition has failed, so even a limit of zero gets
        // one check.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace wakecup::testing
