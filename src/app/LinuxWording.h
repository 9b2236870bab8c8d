// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "wakecup/Wording.h"

namespace wakecup::linux_backend {

// The Linux texts. `helperPath` is the installed lid helper, which the restore command names.
Wording linuxWording(const std::string& helperPath);

// `word` as one word for a POSIX shell: unchanged when nothing in it is special, else in single
// quotes.
std::string shellWord(const std::string& word);

}  // namespace wakecup::linux_backend
