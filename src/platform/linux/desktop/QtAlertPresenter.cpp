// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/QtAlertPresenter.h"

#include <malloc.h>

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <algorithm>
#include <cmath>

#include "platform/linux/ShownText.h"

namespace wakecup::linux_backend {

namespace {

// The button's index in the alert, and what it means.
constexpr const char* kIndexProperty = "wakecupAlertIndex";
// Builds a message box from an alert, runs it and turns the clicked button into a response number.
// Each button carries its number in a dynamic property under this name, written while the box is
// built and read back for the result and for listing the buttons. The number is
// kAlertFirstButtonReturn plus the button's index in the alert, so it doesn't depend on where the
// box places the button.
constexpr const char* kResponseProperty = "wakecupAlertResponse";

QMessageBox::Icon iconFor(platform::AlertStyle style) {
    switch (style) {
        case platform::AlertStyle::warning:
            return QMessageBox::Warning;
        case platform::AlertStyle::critical:
            return QMessageBox::Critical;
        case platform::AlertStyle::informational:
            break;
    }
    return QMessageBox::Information;
}

// About as wide as a line of a printed page: the box stays well inside Qt's own limit for it.
constexpr int kLineCharacters = 56;

// Lays `label`'s text out in lines broken only at spaces, and keeps the label from breaking
// them again.
void keepWordsWhole(QLabel* label) {
    if (label == nullptr || label->text().isEmpty()) {
        return;
    }
    const QFontMetrics metrics(label->font());
    label->setText(
        breakAtSpaces(label->text(), metrics, metrics.averageCharWidth() * kLineCharacters));
    label->setWordWrap(false);
}

// Ctrl+C copies the box's texts as Qt's message box does, without the line breaks laid out for
// the screen: a command copied from an alert runs as it stands.
class CopyWithoutLineBreaks final : public QObject {
  public:
    explicit CopyWithoutLineBreaks(QMessageBox* box) : QObject(box), box_(box) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != box_ || event->type() != QEvent::KeyPress ||
            !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            return false;
        }
        const QString rule = QStringLiteral("---------------------------\n");
        QString copied = rule + box_->windowTitle() + QLatin1Char('\n') + rule +
                         unbrokenText(box_->text()) + QLatin1Char('\n') + rule;
        if (!box_->informativeText().isEmpty()) {
            copied += unbrokenText(box_->informativeText()) + QLatin1Char('\n') + rule;
        }
        QStringList buttons;
        for (QAbstractButton* button : alertButtons(*box_)) {
            buttons << button->text();
        }
        copied += buttons.join(QStringLiteral("   ")) + QLatin1Char('\n') + rule;
        QGuiApplication::clipboard()->setText(copied);
        return true;
    }

  private:
    QMessageBox* box_;
};

}  // namespace

std::unique_ptr<QMessageBox> makeMessageBox(const platform::Alert& alert) {
    auto box = std::make_unique<QMessageBox>();
    box->setWindowTitle(QStringLiteral("wakecup"));
    box->setIcon(iconFor(alert.style));
    box->setTextFormat(Qt::PlainText);
    box->setText(shownText(alert.messageText));
    box->setInformativeText(shownText(alert.informativeText));
    keepWordsWhole(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
    keepWordsWhole(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")));
    box->installEventFilter(new CopyWithoutLineBreaks(box.get()));
    box->setWindowModality(Qt::ApplicationModal);

    QAbstractButton* escape = nullptr;
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        const auto& given = alert.buttons[i];
        const bool isCancel = given.response == platform::AlertResponse::cancel;
        const auto role = i == 0 ? QMessageBox::AcceptRole
                                 : (isCancel ? QMessageBox::RejectRole : QMessageBox::ActionRole);
        QPushButton* button = box->addButton(shownText(given.title), role);
        // The box lists its buttons by role, not by the order they were added.
        button->setProperty(kIndexProperty, static_cast<int>(i));
        button->setProperty(kResponseProperty, static_cast<int>(given.response));
        if (i == 0) {
            box->setDefaultButton(button);
        }
        if (isCancel && escape == nullptr) {
            escape = button;
        }
    }
    if (escape == nullptr && alert.buttons.size() == 1) {
        escape = box->defaultButton();
    }
    // Without a "Cancel" among several buttons, Escape does nothing.
    box->setEscapeButton(escape);

    if (alert.accessoryWidth && *alert.accessoryWidth > 0) {
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
            const int width = static_cast<int>(std::lround(*alert.accessoryWidth));
            grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                          grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    return box;
}

platform::AlertResponse alertResponse(const QMessageBox& box) {
    QAbstractButton* clicked = box.clickedButton();
    const QVariant response =
        clicked != nullptr ? clicked->property(kResponseProperty) : QVariant();
    return response.isValid() ? static_cast<platform::AlertResponse>(response.toInt())
                              : platform::AlertResponse::dismissed;
}

std::vector<QAbstractButton*> alertButtons(const QMessageBox& box) {
    std::vector<QAbstractButton*> buttons;
    for (QAbstractButton* button : box.buttons()) {
        if (button->property(kIndexProperty).isValid()) {
            buttons.push_back(button);
        }
    }
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->property(kIndexProperty).toInt() < b->property(kIndexProperty).toInt();
    });
    return buttons;
}

platform::AlertResponse QtAlertPresenter::runModal(const platform::Alert& alert) {
    auto response = platform::AlertResponse::dismissed;
    {
        const auto box = makeMessageBox(alert);
        box->exec();
        response = alertResponse(*box);
    }
    // An alert is rare in a long run: what its window and text layout took goes back to the
    // system rather than staying in the allocator's free lists.
    ::malloc_trim(0);
    return response;
}

}  // namespace wakecup::linux_backend
