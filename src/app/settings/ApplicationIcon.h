// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

namespace wakecup::linux_backend {

// The program's icon for its windows: the installed theme icon, or the cup drawn here when the
// theme has none that Qt can show (a development build, or no SVG support).
QIcon applicationIcon();

}  // namespace wakecup::linux_backend
