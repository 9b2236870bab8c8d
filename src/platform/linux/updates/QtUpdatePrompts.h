// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>

#include "platform/linux/updates/UpdatePrompts.h"

namespace wakecup::linux_backend {

// The update prompts as windows: a busy dialog while checking, a message with the changelog and
// Install/Not Now, a progress bar while installing, and a restart offer. None blocks the event
// loop; answers arrive through the callbacks.
class QtUpdatePrompts final : public UpdatePrompts {
    Q_DECLARE_TR_FUNCTIONS(QtUpdatePrompts)

  public:
    QtUpdatePrompts() = default;
    ~QtUpdatePrompts() override;
    QtUpdatePrompts(const QtUpdatePrompts&) = delete;
    QtUpdatePrompts& operator=(const QtUpdatePrompts&) = delete;

    void checking(std::function<void()> cancel) override;
    void upToDate(const QString& package, const QString& version) override;
    void available(const QString& package, const QString& installedVersion, const QString& version,
                   const QString& notes, std::function<void(bool install)> answer) override;
    void installing(const QString& package, const QString& version, unsigned percentage) override;
    void installed(const QString& package, const QString& version,
                   std::function<void(bool restart)> answer) override;
    void failed(const QString& what, const QString& details) override;

    // The window on screen now, if any (for tests).
    QWidget* current() const;

  private:
    void closeProgress();
    QMessageBox* message(QMessageBox::Icon icon, const QString& text, const QString& informative);

    QPointer<QProgressDialog> progress_;
    QPointer<QMessageBox> message_;
};

}  // namespace wakecup::linux_backend
