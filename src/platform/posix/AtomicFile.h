// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace wakecup::posix {

struct AtomicWriteOptions {
    // Permission bits of the new file, whatever the umask.
    mode_t mode = 0600;
    // The name the complete file carries for a moment before it replaces the old one. Empty: a
    // fresh name beside it. A fixed name is cleared first, and lets a later run find what a crash
    // between the two steps left behind.
    std::string temporaryName;
};

// Replaces `name` in the open directory `directory` with a file holding `contents`, in one step:
// the contents go to an unnamed file (a named temporary, created exclusively and never through a
// link, where the file system has no unnamed files), are synced, and only then take the name; the
// directory is synced last, so the new name survives a power cut. `name` itself is replaced, a
// link called so included. On failure the old file is untouched and no temporary is left; the
// result (and errno) says why.
std::error_code writeFileAtomically(int directory, const std::string& name,
                                    std::string_view contents,
                                    const AtomicWriteOptions& options = {});

// The same for `path`, in its parent directory.
std::error_code writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                                    const AtomicWriteOptions& options = {});

}  // namespace wakecup::posix
