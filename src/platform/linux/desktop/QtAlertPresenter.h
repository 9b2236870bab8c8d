// SPDX-License-Identifier: MIT
#pragma once

#include <QFontMetrics>
#include <QMessageBox>
#include <memory>
#include <vector>

#include "platform/AlertPresenter.h"

namespace wakecup::linux_backend {

// The alert as a message box: texts, icon, buttons in order with the first as the default, the
// cancel button (or the only button) answering Escape, and the accessory width as an empty row.
std::unique_ptr<QMessageBox> makeMessageBox(const platform::Alert& alert);

// `text` with its lines broken at spaces only, none wider than `width` or the text's widest word:
// a path, a command or an address is never split, as a line breaker splits one at "-" and "/".
// The breaks are line separators (U+2028), so the text's own line ends stay apart from them.
QString breakAtSpaces(const QString& text, const QFontMetrics& metrics, int width);
// The text before breakAtSpaces.
QString unbrokenText(QString shown);

// The response of the button that closed `box`; `dismissed` when no button closed it (the run
// loop was ended under it).
platform::AlertResponse alertResponse(const QMessageBox& box);

// The alert's buttons in the order they were given.
std::vector<QAbstractButton*> alertButtons(const QMessageBox& box);

// Shows alerts as application-modal message boxes.
class QtAlertPresenter final : public platform::AlertPresenter {
  public:
    platform::AlertResponse runModal(const platform::Alert& alert) override;
};

}  // namespace wakecup::linux_backend
