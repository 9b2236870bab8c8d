// SPDX-License-Identifier: MIT
#include "app/settings/ApplicationIcon.h"

#include <QSize>
#include <QString>

namespace wakecup::linux_backend {

QIcon applicationIcon() {
    QIcon themed = QIcon::fromTheme(QStringLiteral("io.github.wakecup"));
    if (!themed.isNull() && !themed.pixmap(32, 32).isNull()) {
        return themed;
    }
    // The installed icon's own PNG files, built into the program.
    QIcon built;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        built.addFile(QStringLiteral(":/icons/%1.png").arg(side), QSize(side, side));
    }
    return built;
}

}  // namespace wakecup::linux_backend
