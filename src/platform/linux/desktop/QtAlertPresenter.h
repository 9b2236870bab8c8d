// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>
#include <memory>
#include <vector>

#include "platform/AlertPresenter.h"
#include "platform/linux/desktop/LineBreaks.h"

namespace wakecup::linux_backend {

// The alert as a message box: texts, icon, buttons in order with the first as the default, the
// cancel button (or the only button) answering Escape, and the accessory width as an empty row.
std::unique_ptr<QMessageBox> makeMessageBox(const platform::Alert& alert);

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
