// SPDX-License-Identifier: MIT
#include "app/settings/DialogProcess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "support/Fakes.h"
#include "support/ScratchDirectory.h"

namespace wakecup::linux_backend {
namespace {

// A dialog host played by a shell script: it reads requests on standard input and answers as
// told; "ended" is written into its directory once its standard input has closed.
class FakeHost {
  public:
    // The script changes into its own directory first, so the files it saves by bare name land
    // where request looks for them. The closing cat reads until standard input is closed, and
    // "ended" is written after that; a script that exits by itself leaves no such file.
    explicit FakeHost(const std::string& script) {
        const auto path = directory_.path() / "host";
        // The temporary stream closes the file at the end of this statement. A script still open
        // for writing could be incomplete or refused by the system when it is started.
        std::ofstream(path) << "#!/bin/sh\ncd '" << directory_.path().string() << "'\n"
                            << script << "\ncat >/dev/null\necho ended > ended\n";
        ::chmod(path.c_str(), 0700);
    }

    QString program() const {
        return QString::fromStdString((directory_.path() / "host").string());
    }
    bool ended() const { return std::filesystem::exists(directory_.path() / "ended"); }
    // The request the script saved as `name`.
    QJsonObject request(const std::string& name) const {
        QFile file(QString::fromStdString((directory_.path() / name).string()));
        // A missing file gives an empty object, and so does one that is only half written, because
        // it does not parse. Callers can therefore poll until the result is no longer empty.
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }

  private:
    testing::ScratchDirectory directory_{"dialog-host"};
};

// Turning the event loop is what lets DialogProcess read from its child and notice its end. The
// condition is tested before the time, so one that already holds returns at once, and each turn is
// limited to 20 ms to test it often.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

platform::Alert lidAlert() {
    platform::Alert alert;
    alert.style = platform::AlertStyle::critical;
    alert.messageText = "Keep awake with the lid closed?";
    // The quotation marks show that the text survives the trip through a line of JSON.
    alert.informativeText = "It \"asks\" once.";
    // The tests answer with the number sent for a button, not with its title. Cancel is the second
    // button and its response is 1, so a reply of 1 tells it apart from Enable.
    alert.buttons = {{"Enable", platform::AlertResponse::accept},
                     {"Cancel", platform::AlertResponse::cancel}};
    alert.accessoryWidth = 320;
    return alert;
}

TEST(DialogProcess, AnAlertIsAnsweredByTheChildThatIsThenToldToEnd) {
    // The request is one line. The script saves it and replies with the same alert number and the
    // response of the Cancel button.
    FakeHost host(R"(read -r line; printf '%s' "$line" > alert
printf '{"alert":1,"response":1}\n')");
    DialogProcess dialogs(host.program());
    // runModal returns once the reply has been read, so the file saved before the reply is
    // complete at this point.
    const auto response = dialogs.runModal(lidAlert());
    EXPECT_EQ(response, platform::AlertResponse::cancel);
    const QJsonObject sent = host.request("alert");
    EXPECT_EQ(sent.value("alert").toInt(), 1);
    EXPECT_EQ(sent.value("style").toInt(), static_cast<int>(platform::AlertStyle::critical));
    EXPECT_EQ(sent.value("message").toString(), QStringLiteral("Keep awake with the lid closed?"));
    EXPECT_EQ(sent.value("informative").toString(), QStringLiteral("It \"asks\" once."));
    EXPECT_EQ(sent.value("accessoryWidth").toDouble(), 320);
    const QJsonArray buttons = sent.value("buttons").toArray();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[1].toObject().value("title").toString(), QStringLiteral("Cancel"));
    EXPECT_EQ(buttons[1].toObject().value("response").toInt(),
              static_cast<int>(platform::AlertResponse::cancel));
    // The child ends because its standard input is closed after the answer, which lets the closing
    // cat finish.
    EXPECT_TRUE(waitUntil([&host] { return host.ended(); })) << "the child was not told to end";
    EXPECT_EQ(dialogs.childPid(), 0);
}

TEST(DialogProcess, AnAlertWithoutAnAnswerIsDismissed) {
    {
        SCOPED_TRACE("the child ends without answering");
        // Exiting here skips the closing part of the script, so there is no "ended" file to wait
        // for and the process id is checked instead.
        FakeHost host("read -r line; exit 0");
        DialogProcess dialogs(host.program());
        EXPECT_EQ(dialogs.runModal(lidAlert()), platform::AlertResponse::dismissed);
        EXPECT_EQ(dialogs.childPid(), 0);
    }
    {
        SCOPED_TRACE("the run loop ends under the alert");
        // The script reads the alert and then waits in its closing cat without answering, so it is
        // the timer below that ends the wait.
        FakeHost host("read -r line");
        DialogProcess dialogs(host.program());
        QTimer::singleShot(200, [] { QCoreApplication::exit(0); });
        EXPECT_EQ(dialogs.runModal(lidAlert()), platform::AlertResponse::dismissed);
        // The alert goes with the child.
        EXPECT_TRUE(waitUntil([&host] { return host.ended(); })) << "the child was not ended";
    }
    {
        SCOPED_TRACE("an answer that is no response");
        // The reply is well formed and carries the right alert number, but neither button sent
        // with the alert has response 7.
        FakeHost host(R"(read -r line; printf '{"alert":1,"response":7}\n')");
        DialogProcess dialogs(host.program());
        EXPECT_EQ(dialogs.runModal(lidAlert()), platform::AlertResponse::dismissed);
        EXPECT_TRUE(waitUntil([&host] { return host.ended(); })) << "the child was not told to end";
    }
}

TEST(DialogProcess, AnAlertTakesItsFirstAnswerAndNoOverlongLine) {
    struct Case {
        const char* what;
        const char* script;
        platform::AlertResponse expected;
    };
    // In the first case the second answer must not replace the first. In the second, 209715200
    // bytes precede a valid answer of 0; reading on to it would return that response instead of
    // dismissed.
    const Case cases[] = {
        {"two answers in one write", R"(read -r line
printf '{"alert":1,"response":1}\n{"alert":1,"response":0}\n')",
         platform::AlertResponse::cancel},
        // Far more than any answer, without a newline: the child is ended, not read to its end.
        {"a 200 MiB line", R"(read -r line
head -c 209715200 /dev/zero | tr '\0' x; printf '\n{"alert":1,"response":0}\n')",
         platform::AlertResponse::dismissed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHost host(c.script);
        DialogProcess dialogs(host.program());
        EXPECT_EQ(dialogs.runModal(lidAlert()), c.expected);
        // A child that is cut short cannot write its "ended" file, so the process id serves for
        // both cases.
        EXPECT_TRUE(waitUntil([&dialogs] { return dialogs.childPid() == 0; }));
    }
}

// The child shows its windows on the platform it is given (GNOME's Xwayland, where the compositor
// frames and centres X11 windows), and otherwise on this program's.
TEST(DialogProcess, TheChildShowsItsWindowsOnThePlatformItIsGiven) {
    for (const QString& platform : {QStringLiteral("xcb"), QString()}) {
        // The shell expansion prints "unset" when the variable does not exist, but nothing when it
        // exists and is empty, so the two can be told apart.
        FakeHost host(R"(printf '%s' "${QT_QPA_PLATFORM-unset}" > platform
read -r line
printf '{"alert":1,"response":1}\n')");
        DialogProcess dialogs(host.program());
        dialogs.setChildPlatform(platform);
        ASSERT_TRUE(dialogs.runModal(lidAlert()).has_value());
        // Removing the four letters of "host" leaves the directory with its slash, where the
        // script wrote the file.
        QFile file(host.program().chopped(4) + QStringLiteral("platform"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // This follows the script's convention for this process's own environment, so the test
        // holds whether or not the variable is set where it runs.
        const QByteArray inherited = qEnvironmentVariableIsSet("QT_QPA_PLATFORM")
                                         ? qgetenv("QT_QPA_PLATFORM")
                                         : QByteArray("unset");
        EXPECT_EQ(file.readAll(), platform.isEmpty() ? inherited : platform.toUtf8())
            << platform.toStdString();
    }
}

TEST(DialogProcess, NoChildNoDialog) {
    DialogProcess dialogs(QStringLiteral("/nonexistent/wakecup"));
    // No value differs from dismissed: it says that no dialog could be shown, while dismissed
    // stands for one that ended without a usable answer.
    EXPECT_EQ(dialogs.runModal(lidAlert()), std::nullopt);
    EXPECT_FALSE(dialogs.showSettings(TrayGestures::menuOnClick));
}

TEST(DialogProcess, TheSettingsPanelSetsTheIconColourAndEndsWithItsLatestClose) {
    // Shown twice; the close of the first showing comes after the second request, then the icon
    // colour is chosen; a third request is closed at last.
    FakeHost host(R"(read -r first; read -r second; printf '%s' "$second" > second
printf '{"settingsClosed":1}\n{"iconColour":"dark"}\n'
read -r third; printf '{"settingsClosed":3}\n')");
    auto defaults = std::make_shared<testing::FakeDefaults>();
    defaults->values[IconColourSetting::kKey] = std::string("light");
    auto choice = std::make_shared<IconColourChoice>();
    auto setting = std::make_shared<IconColourSetting>(defaults, choice);
    DialogProcess dialogs(host.program());
    dialogs.setIconColour(setting);
    ASSERT_TRUE(dialogs.showSettings(TrayGestures::clickHoldRightClick));
    ASSERT_TRUE(dialogs.showSettings(TrayGestures::menuOnClick));
    // The child's choice has to reach both places: the shared value that is watched here and the
    // stored setting checked next.
    ASSERT_TRUE(waitUntil([&choice] { return choice->value() == IconColour::dark; }));
    EXPECT_EQ(std::get<std::string>(defaults->values.at(IconColourSetting::kKey)), "dark");
    const QJsonObject second = host.request("second");
    // Showings are numbered from 1, and a close names the showing it belongs to. A close of 1
    // arriving after request 2 is out of date and must not end the child.
    EXPECT_EQ(second.value("settings").toInt(), 2);
    EXPECT_EQ(second.value("gestures").toInt(), static_cast<int>(TrayGestures::menuOnClick));
    // The request was sent before the child chose dark, so it still carries the stored colour.
    EXPECT_EQ(second.value("iconColour").toString(), QStringLiteral("light"));
    // The first showing's close did not end the child.
    EXPECT_NE(dialogs.childPid(), 0);
    EXPECT_FALSE(host.ended());
    // The script is waiting for this third line. Its reply then names the latest showing, which is
    // what allows the child to end.
    ASSERT_TRUE(dialogs.showSettings(TrayGestures::clickHoldRightClick));
    EXPECT_TRUE(waitUntil([&host] { return host.ended(); })) << "the child was not told to end";
}

// A change made elsewhere (`wakecup icon-colour`) reaches the open panel in the child; the child's
// own choice is not sent back to it.
TEST(DialogProcess, AnOpenPanelInTheChildFollowsAChangeMadeElsewhere) {
    FakeHost host(R"(read -r first; printf '{"iconColour":"light"}\n'
read -r second; printf '%s' "$second" > second; printf '{"settingsClosed":1}\n')");
    auto choice = std::make_shared<IconColourChoice>();
    // There is no store behind this setting; changes still reach the choice and the open panel.
    auto setting = std::make_shared<IconColourSetting>(nullptr, choice);
    DialogProcess dialogs(host.program());
    dialogs.setIconColour(setting);
    ASSERT_TRUE(dialogs.showSettings(TrayGestures::clickHoldRightClick));
    // The child's own choice must be applied first, so that the change to dark below is a second
    // and separate one.
    ASSERT_TRUE(waitUntil([&choice] { return choice->value() == IconColour::light; }));
    setting->set(IconColour::dark);
    ASSERT_TRUE(waitUntil([&host] { return !host.request("second").isEmpty(); }));
    // The script saves the very next line it receives. If its own light were sent back, that line
    // would be saved here in place of dark. Comparing the whole object also shows that a change of
    // colour is not sent as a new showing.
    EXPECT_EQ(host.request("second"), QJsonObject({{"iconColour", "dark"}}));
}

}  // namespace
}  // namespace wakecup::linux_backend
