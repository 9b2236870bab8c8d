// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

namespace wakecup::linux_backend {

// The program's icon for its windows: the installed theme icon, or, where the theme has none that
// Qt can show (a run from the build tree, no SVG support), the same icon's PNG files built in.
QIcon applicationIcon();

}  // namespace wakecup::linux_backend
