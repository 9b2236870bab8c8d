// SPDX-License-Identifier: MIT
#pragma once

#include <QFontMetrics>
#include <QString>

namespace wakecup::linux_backend {

// `text` with its lines broken at spaces only, none wider than `width` or the text's widest word:
// a path, a command or an address is never split, as a line breaker splits one at "-" and "/".
// The breaks are line separators (U+2028), so the text's own line ends stay apart from them.
QString breakAtSpaces(const QString& text, const QFontMetrics& metrics, int width);
// The text before breakAtSpaces.
QString unbrokenText(QString shown);

}  // namespace wakecup::linux_backend
