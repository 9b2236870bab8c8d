// SPDX-License-Identifier: MIT
#pragma once

#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/settings/IconColourSetting.h"
#include "platform/AlertPresenter.h"
#include "platform/linux/desktop/TrayGestures.h"
#include "wakecup/ContentView.h"

namespace wakecup::linux_backend {

// Started with this as its only argument, the program shows the dialogs another instance of it
// asks for (see DialogProcess) and nothing else.
inline constexpr const char* kDialogHostArgument = "--dialog-host";

// The dialog host's side: reads requests on standard input, shows alerts and the settings panel
// and writes answers on standard output, until standard input ends. `settingsContent` gives the
// panel's content, with the help line for the tray in use. Needs the QApplication; returns the
// exit status.
int runDialogHost(std::function<VerticalStack(TrayGestures)> settingsContent);

// Shows the dialogs from a child process of this program that lives while one is open, so that
// what the toolkit loads to show a window (on Wayland without server-side frames: the whole GL
// stack) goes with it instead of staying in the tray's process for the rest of the run.
//
// One child shows every dialog open at a time, so an alert stays modal over the settings panel;
// it is told to end once none is open. Requests and answers are JSON, one object a line.
class DialogProcess {
  public:
    // `program`: the dialog host to start; by default this program's own file (see
    // runningProgram()).
    explicit DialogProcess(QString program = {});
    ~DialogProcess();
    DialogProcess(const DialogProcess&) = delete;
    DialogProcess& operator=(const DialogProcess&) = delete;

    // The toolkit platform the child shows its windows on (QT_QPA_PLATFORM); empty: this
    // program's.
    void setChildPlatform(QString platform) { childPlatform_ = std::move(platform); }

    // The icon colour choice the panel shows and sets; an open panel follows changes made
    // elsewhere (the command line).
    void setIconColour(std::shared_ptr<IconColourSetting> setting);

    // Shows `alert` in the child and waits in a nested event loop for its answer: `dismissed`
    // when the loop is ended under it (the program is ending) or the child ends without one.
    // Nothing when no child could be started.
    std::optional<platform::AlertResponse> runModal(const platform::Alert& alert);

    // Shows the settings panel with the help line for the tray in use, or brings it to the
    // front. False when no child could be started.
    bool showSettings(TrayGestures gestures);

    // The running child's process id; 0 when none runs.
    qint64 childPid() const;

  private:
    bool ensureChild();
    void send(const QByteArray& line);
    void readAnswers();
    void takeAnswers();
    void childEnded();
    void endChildWhenIdle();
    // Tells the child to end; whatever it still shows is dismissed.
    void endChild();
    void dismissWaitingAlerts();
    // Ends the child at once; whatever it shows is dismissed.
    void killChild();

    struct Waiting {
        std::optional<platform::AlertResponse> answer;
        QEventLoop* loop = nullptr;
    };

    QString program_;
    QString childPlatform_;
    std::unique_ptr<QProcess> child_;
    // Children told to end, or ended, until they are found ended.
    std::vector<std::unique_ptr<QProcess>> ending_;
    QByteArray pending_;
    std::shared_ptr<IconColourSetting> iconColour_;
    int iconColourSubscription_ = 0;
    // While the child's own choice is applied: not sent back to it.
    bool applyingChildChoice_ = false;
    // Alerts waiting for their answer, by number.
    std::map<int, Waiting> alerts_;
    int nextAlert_ = 1;
    bool settingsOpen_ = false;
    // The number of the latest request to show the settings panel.
    int settingsRequest_ = 0;
};

// The file of the running program under its own name; /proc/self/exe once that name has been
// replaced (an update), which still starts the running one.
QString runningProgram();

// Alerts through a DialogProcess; in this process where no child can be started.
class ChildProcessAlertPresenter final : public platform::AlertPresenter {
  public:
    explicit ChildProcessAlertPresenter(std::shared_ptr<DialogProcess> dialogs);
    platform::AlertResponse runModal(const platform::Alert& alert) override;

  private:
    std::shared_ptr<DialogProcess> dialogs_;
};

}  // namespace wakecup::linux_backend
