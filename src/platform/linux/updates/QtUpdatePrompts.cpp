// SPDX-License-Identifier: MIT
#include "platform/linux/updates/QtUpdatePrompts.h"

#include <QCoreApplication>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "platform/linux/updates/PackageKitTransaction.h"

namespace wakecup::linux_backend {
namespace {

// Shows each stage of an update in its own Qt window without blocking, and reports the answer
// through a callback. Every message box is built by message(), which first closes the progress
// dialog and the previous box, while installing() hides the box when it opens its progress dialog.
// The two QPointers are the shared state: they turn null when Qt deletes a window, so a box that
// deleted itself on closing leaves no dangling pointer.
QString title() {
    return QCoreApplication::translate("QtUpdatePrompts", "Software Update");
}

// Long changelogs stay readable in a message box: the first lines, the rest under Details.
constexpr int kShownNoteLines = 15;
// And no more characters than a message box lays out at once; a single long line is cut too.
constexpr qsizetype kShownNoteCharacters = 2000;

}  // namespace

// The windows have no parent to delete them. Either pointer may be null here, which delete
// accepts.
QtUpdatePrompts::~QtUpdatePrompts() {
    delete progress_.data();
    delete message_.data();
}

QWidget* QtUpdatePrompts::current() const {
    if (message_ && message_->isVisible()) {
        return message_.data();
    }
    if (progress_ && progress_->isVisible()) {
        return progress_.data();
    }
    return nullptr;
}

// Uses hide(), since closing a QProgressDialog emits canceled and would run the cancel callback.
// Deletion is deferred because the dialog's own canceled signal can lead here. Clearing the
// pointer at once makes the next installing() build a new dialog.
void QtUpdatePrompts::closeProgress() {
    if (progress_) {
        progress_->hide();
        progress_->deleteLater();
        progress_.clear();
    }
}

QMessageBox* QtUpdatePrompts::message(QMessageBox::Icon icon, const QString& text,
                                      const QString& informative) {
    closeProgress();
    if (message_) {
        message_->close();
        // Also removes a box that installing() only hid; a second deferred delete of the same
        // object is harmless.
        message_->deleteLater();
    }
    // Parentless top-level window; deletes itself when closed.
    auto* box = new QMessageBox(icon, title(), text);  // NOLINT(cppcoreguidelines-owning-memory)
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Closing this box must not end the program when no other window is open.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    // Otherwise Qt guesses the format and could render text that looks like HTML.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(informative);
    message_ = box;
    return box;
}

void QtUpdatePrompts::checking(std::function<void()> cancel) {
    closeProgress();
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): deleted in closeProgress()
    progress_ = new QProgressDialog(tr("Checking for updates..."), tr("Cancel"), 0, 0);
    progress_->setWindowTitle(title());
    progress_->setAttribute(Qt::WA_QuitOnClose, false);
    // By default the dialog would wait some seconds before appearing.
    progress_->setMinimumDuration(0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    QObject::connect(progress_.data(), &QProgressDialog::canceled, progress_.data(),
                     [this, cancel = std::move(cancel)] {
                         closeProgress();
                         cancel();
                     });
    progress_->show();
}

void QtUpdatePrompts::upToDate(const QString& package, const QString& version) {
    auto* box = message(QMessageBox::Information, tr("You're up to date!"),
                        tr("%1 %2 is the newest version available.").arg(package, version));
    box->open();
}

void QtUpdatePrompts::available(const QString& package, const QString& installedVersion,
                                const QString& version, const QString& notes,
                                std::function<void(bool install)> answer) {
    QString informative =
        tr("You have %1. Would you like to install it now?").arg(installedVersion);
    auto* box =
        message(QMessageBox::Question, tr("%1 %2 is available").arg(package, version), informative);
    if (!notes.isEmpty()) {
        // Each pass moves `end` to the next line break. With 20 lines it stops at the 15th break,
        // so 15 lines are shown; with 3 lines the search gives -1 and the whole text counts.
        qsizetype end = -1;
        for (int line = 0; line < kShownNoteLines; ++line) {
            end = notes.indexOf(QLatin1Char('\n'), end + 1);
            if (end < 0) {
                break;
            }
        }
        // A single line of 3000 characters has no break, so it is cut at 2000 and gets an ellipsis
        // unless the next character is a space.
        end = std::min(end < 0 ? notes.size() : end, kShownNoteCharacters);
        QString shown = notes.left(end);
        if (end < notes.size()) {
            box->setDetailedText(notes);
            if (!notes.at(end).isSpace()) {
                shown += QChar(0x2026);  // cut inside a line
            }
        }
        box->setInformativeText(shown + QStringLiteral("\n\n") + informative);
    }
    QPushButton* install = box->addButton(tr("Install Update"), QMessageBox::AcceptRole);
    box->addButton(tr("Not Now"), QMessageBox::RejectRole);
    box->setDefaultButton(install);
    // `finished` also comes when the box is dismissed without a button press, so anything but the
    // install button counts as no.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, install, answer = std::move(answer)](int) {
                         answer(box->clickedButton() == install);
                     });
    box->open();
}

void QtUpdatePrompts::installing(const QString& package, const QString& version,
                                 unsigned percentage) {
    // Only the first report builds the dialog; later ones find it and just move the bar.
    if (!progress_) {
        if (message_) {
            message_->hide();
        }
        // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): deleted in closeProgress()
        progress_ =
            new QProgressDialog(tr("Installing %1 %2...").arg(package, version), QString(), 0, 100);
        progress_->setWindowTitle(title());
        progress_->setAttribute(Qt::WA_QuitOnClose, false);
        // An install cannot be stopped half way.
        progress_->setCancelButton(nullptr);
        progress_->setMinimumDuration(0);
        // Reaching 100 would otherwise reset and hide the dialog while the install may still be
        // reporting.
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        progress_->show();
    }
    // An empty range shows a busy bar; a later known value, such as 42, restores 0 to 100 first.
    if (percentage >= PackageKitTransaction::kUnknownPercentage) {
        progress_->setRange(0, 0);
    } else {
        progress_->setRange(0, 100);
        progress_->setValue(static_cast<int>(percentage));
    }
}

void QtUpdatePrompts::installed(const QString& package, const QString& version,
                                std::function<void(bool restart)> answer) {
    auto* box = message(QMessageBox::Information, tr("%1 %2 is installed.").arg(package, version),
                        tr("Restart %1 now to use the new version?").arg(package));
    QPushButton* restart = box->addButton(tr("Restart"), QMessageBox::AcceptRole);
    box->addButton(tr("Later"), QMessageBox::RejectRole);
    box->setDefaultButton(restart);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, restart, answer = std::move(answer)](int) {
                         answer(box->clickedButton() == restart);
                     });
    box->open();
}

void QtUpdatePrompts::failed(const QString& what, const QString& details) {
    auto* box = message(QMessageBox::Warning, what, details);
    box->open();
}

}  // namespace wakecup::linux_backend
