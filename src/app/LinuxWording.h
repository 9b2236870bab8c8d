// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "platform/linux/desktop/TrayGestures.h"
#include "wakecup/Wording.h"

namespace wakecup::linux_backend {

// The Linux texts. `helperPath` is the installed lid helper, which the restore command names.
Wording linuxWording(const std::string& helperPath);

// The settings panel's help line for the tray in use: what works there, or how to get a tray.
std::string helpLine(const Wording& wording, TrayGestures gestures);

}  // namespace wakecup::linux_backend
