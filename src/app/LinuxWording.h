// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "wakecup/Wording.h"

namespace wakecup::linux_backend {

// The Linux texts. `helperPath` is the installed lid helper, which the restore command names.
Wording linuxWording(const std::string& helperPath);

}  // namespace wakecup::linux_backend
