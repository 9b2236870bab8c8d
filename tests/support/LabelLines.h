// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>
#include <QTextLayout>

#include <vector>

namespace wakecup::test {

// The lines of `label` as Qt lays its text out at the label's width, each without its outer
// spaces.
inline std::vector<QString> laidOutLines(const QLabel& label) {
    QString text = label.text();
    text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    QTextLayout layout(text, label.font());
    QTextOption option(label.alignment());
    option.setWrapMode(label.wordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                        : QTextOption::ManualWrap);
    layout.setTextOption(option);
    std::vector<QString> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.contentsRect().width());
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

}  // namespace wakecup::test
