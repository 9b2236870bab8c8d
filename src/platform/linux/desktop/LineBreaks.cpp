// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/LineBreaks.h"

#include <QStringList>

namespace wakecup::linux_backend {

// Fills lines greedily by measured width, one paragraph at a time, and undoes that by turning the
// separators back into spaces.
QString breakAtSpaces(const QString& text, const QFontMetrics& metrics, int width) {
    QString broken;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        if (p > 0) {
            broken += QLatin1Char('\n');
        }
        QString line;
        const QStringList words = paragraphs[p].split(QLatin1Char(' '));
        for (qsizetype w = 0; w < words.size(); ++w) {
            const QString longer = w == 0 ? words[w] : line + QLatin1Char(' ') + words[w];
            // A paragraph's first word is taken unmeasured, and a later one too wide moves whole
            // to a new line. The separator replaces the space, so no character is added.
            if (w > 0 && metrics.horizontalAdvance(longer) > width) {
                broken += line + QChar(QChar::LineSeparator);
                line = words[w];
            } else {
                line = longer;
            }
        }
        broken += line;
    }
    return broken;
}

QString unbrokenText(QString shown) {
    return shown.replace(QChar(QChar::LineSeparator), QLatin1Char(' '));
}

}  // namespace wakecup::linux_backend
