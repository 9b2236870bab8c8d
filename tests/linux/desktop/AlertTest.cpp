// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "ModalDriver.h"
#include "platform/linux/desktop/QtAlertPresenter.h"
#include "support/LabelLines.h"
#include "wakecup/KeepAwakeAlerts.h"

namespace wakecup::linux_backend {
namespace {

using testing::activeModal;
using testing::pressKey;
using testing::whenOpened;

// Shows alerts in real Qt message boxes and checks what a person sees and which answer comes back.
// Some tests build a box with makeMessageBox and inspect its texts, buttons, size and line breaks
// directly. Others go through QtAlertPresenter::runModal, which does not return until the box
// closes, so the key press or click must be arranged with whenOpened beforehand. The tables name
// the functions that make the alerts, and the expected texts are taken from the alerts themselves.
struct AlertCase {
    const char* name;
    // A function and not a finished alert, so the alert is made while the test runs and not during
    // static initialization.
    platform::Alert (*make)();
    QMessageBox::Icon icon;
    std::vector<QString> buttons;
};

// thermalWarning is the one entry with two buttons, and lidSleepDisableError the one with the
// critical icon. The labels are listed in the order in which alertButtons must return them.
const AlertCase kAlerts[] = {
    {"assertionError", alerts::assertionError, QMessageBox::Warning, {"OK"}},
    {"thermalStateError", alerts::thermalStateError, QMessageBox::Warning, {"OK"}},
    {"thermalWarning", alerts::thermalWarning, QMessageBox::Warning, {"Enable", "Cancel"}},
    {"installError", alerts::installError, QMessageBox::Warning, {"OK"}},
    {"lidSleepEnableError", alerts::lidSleepEnableError, QMessageBox::Warning, {"OK"}},
    {"lidSleepDisableError", alerts::lidSleepDisableError, QMessageBox::Critical, {"OK"}},
};

TEST(DesktopAlert, EachAlertShowsItsTextsIconAndButtonsInOrderWithTheFirstAsDefault) {
    for (const auto& alertCase : kAlerts) {
        SCOPED_TRACE(alertCase.name);
        const platform::Alert alert = alertCase.make();
        const auto box = makeMessageBox(alert);
        // The box may hold the text in a form that keeps paths from being split, so unbrokenText
        // brings it back before it is compared with the alert.
        EXPECT_EQ(unbrokenText(box->text()).toStdString(), alert.messageText);
        EXPECT_EQ(unbrokenText(box->informativeText()).toStdString(), alert.informativeText);
        // With automatic detection, Qt would treat a text that looks like markup as rich text and
        // not show it as written.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), alertCase.icon);

        const auto buttons = alertButtons(*box);
        // Fatal because the loop uses the same index for both lists and would read past the end of
        // the shorter one.
        ASSERT_EQ(buttons.size(), alertCase.buttons.size());
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->text(), alertCase.buttons[i]) << i;
        }
        // The default button is the one that Return presses.
        EXPECT_EQ(box->defaultButton(), buttons.front());
    }
}

TEST(DesktopAlert, TheClosedLidWarningIsAtLeast380PointsWideAndEscapeMeansCancel) {
    const auto box = makeMessageBox(alerts::thermalWarning());
    // The layout settles the final width when the box is shown and its events are handled, so
    // measuring earlier would not give the size a person sees.
    box->show();
    QApplication::processEvents();
    EXPECT_GE(box->width(), 380);
    const auto buttons = alertButtons(*box);
    ASSERT_EQ(buttons.size(), 2U);
    EXPECT_EQ(box->escapeButton(), buttons[1]);
    EXPECT_EQ(buttons[1]->text(), "Cancel");
}

TEST(DesktopAlert, AnAlertWithoutAccessoryKeepsItsNaturalWidth) {
    auto narrow = alerts::assertionError();
    auto wide = narrow;
    // The two alerts differ in this field alone. The first box staying below 600 shows that the
    // width of the second comes from the field and not from the length of the text.
    wide.accessoryWidth = 600;
    const auto narrowBox = makeMessageBox(narrow);
    const auto wideBox = makeMessageBox(wide);
    narrowBox->show();
    wideBox->show();
    QApplication::processEvents();
    EXPECT_LT(narrowBox->width(), 600);
    EXPECT_GE(wideBox->width(), 600);
}

// A path or an address in an alert stays on one line, also where it is long and the line breaker
// would split it at "-" or "/".
TEST(DesktopAlert, PathsAndAddressesAreNeverSplitAcrossLines) {
    const std::string address = "https://github.com/wakecup/wakecup";
    struct Case {
        const char* name;
        platform::Alert alert;
        std::vector<std::string> whole;
    };
    // Long, with several hyphens and slashes, so a line breaker has many places where it would
    // like to split it.
    const std::string longHelper = "/opt/wakecup-nightly-build/libexec/wakecup/wakecup-lid";
    auto wording = Wording::macOS();
    wording.lidSleepDisableErrorText =
        "wakecup could not run its lid helper successfully. To restore normal lid behavior, "
        "run: sudo " +
        longHelper + " restore";
    // The full stop after the address is part of the expected piece: it must not slip to the next
    // line by itself.
    const Case cases[] = {
        {"helper missing",
         alerts::helperMissingError("/usr/libexec/wakecup/wakecup-lid"),
         {"/usr/libexec/wakecup/wakecup-lid", address + "."}},
        {"helper missing, long path",
         alerts::helperMissingError(longHelper),
         {longHelper, address + "."}},
        {"restore by hand", alerts::lidSleepDisableError(wording), {longHelper}},
    };
    for (const auto& c : cases) {
        const auto box = makeMessageBox(c.alert);
        box->show();
        QApplication::processEvents();
        // This is the object name that Qt gives the label inside QMessageBox. Should it ever
        // differ, the next check stops the test before the null pointer is used.
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(label, nullptr) << c.name;
        const auto lines = test::laidOutLines(*label);
        EXPECT_GT(lines.size(), 1U) << c.name;  // the text does wrap
        // A piece counts as whole if a single laid-out line contains all of it; other words may
        // stand on the same line.
        for (const auto& word : c.whole) {
            const auto whole = QString::fromStdString(word);
            const bool onOneLine =
                std::any_of(lines.begin(), lines.end(),
                            [&](const QString& line) { return line.contains(whole); });
            EXPECT_TRUE(onOneLine) << c.name << ": " << word << " in\n"
                                   << label->text().toStdString();
        }
        // What Ctrl+C copies is the text as written, so a copied command runs.
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        // QMessageBox handles the copy shortcut itself and puts its texts on the clipboard.
        QApplication::sendEvent(box.get(), &copy);
        // Qt copies the title and the button labels too, hence contains and not equality. The
        // search uses the alert's own text, so any character added to control line breaks would
        // make it fail.
        EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(
            QString::fromStdString(c.alert.informativeText)))
            << c.name << ": " << QGuiApplication::clipboard()->text().toStdString();
    }
}

// The answers a person gives at the keyboard, through the real modal run.
struct KeyCase {
    const char* name;
    platform::Alert (*make)();
    int key;
    platform::AlertResponse response;
};

// Return presses the default button, which is the first. Escape presses Cancel where there is one;
// an error with a single OK button has no other way out, so Escape gives accept there and not
// cancel.
const KeyCase kKeys[] = {
    {"warning, Escape answers Cancel", alerts::thermalWarning, Qt::Key_Escape,
     platform::AlertResponse::cancel},
    {"warning, Return answers Enable", alerts::thermalWarning, Qt::Key_Return,
     platform::AlertResponse::accept},
    {"error, Return answers OK", alerts::lidSleepDisableError, Qt::Key_Return,
     platform::AlertResponse::accept},
    {"error, Escape presses the only button", alerts::lidSleepDisableError, Qt::Key_Escape,
     platform::AlertResponse::accept},
};

TEST(DesktopAlert, RunModalReturnsTheResponseOfTheButtonThePersonChose) {
    QtAlertPresenter presenter;
    for (const auto& keyCase : kKeys) {
        SCOPED_TRACE(keyCase.name);
        QString shownText;
        // Must be set up before runModal, which blocks until the box is closed. The text is copied
        // here, while the box is still open.
        whenOpened(activeModal, [&](QWidget* modal) {
            shownText = static_cast<QMessageBox*>(modal)->text();
            pressKey(modal, keyCase.key);
        });
        EXPECT_EQ(presenter.runModal(keyCase.make()), keyCase.response);
        EXPECT_EQ(shownText.toStdString(), keyCase.make().messageText);
    }
}

TEST(DesktopAlert, EachButtonAnswersItsOwnResponse) {
    // Responses that do not follow the order of the buttons, so an answer by place would show.
    const platform::Alert alert{
        .buttons = {{"Cancel", platform::AlertResponse::cancel},
                    {"OK", platform::AlertResponse::accept}},
    };
    QtAlertPresenter presenter;
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        SCOPED_TRACE(i);
        whenOpened(activeModal, [i](QWidget* modal) {
            // Button 0 is Cancel and must give cancel; button 1 is OK and must give accept. A
            // presenter that took the first button for accept would fail in both rounds.
            alertButtons(*static_cast<QMessageBox*>(modal))[i]->click();
        });
        EXPECT_EQ(presenter.runModal(alert), alert.buttons[i].response);
    }
}

TEST(DesktopAlert, AnAlertEndedWithoutAButtonIsNotTheFirstButton) {
    QtAlertPresenter presenter;
    // done(0) closes the dialog without a click. A presenter that used the result as a button
    // index would take 0 for the first button and answer accept, which would turn the feature on
    // without consent.
    whenOpened(activeModal, [](QWidget* modal) { static_cast<QDialog*>(modal)->done(0); });
    EXPECT_EQ(presenter.runModal(alerts::thermalWarning()), platform::AlertResponse::dismissed);
}

}  // namespace
}  // namespace wakecup::linux_backend
