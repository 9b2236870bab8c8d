// SPDX-License-Identifier: MIT
#include "app/settings/DialogProcess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/SettingsPanel.h"
#include "platform/linux/desktop/IconColour.h"
#include "platform/linux/desktop/QtAlertPresenter.h"

namespace wakecup::linux_backend {

namespace {

// The longest answer line the child may send; a few settings' worth.
constexpr qsizetype kAnswerLimit = qsizetype{8} * 1024;

// Compact JSON holds no raw line break, since one inside a string is escaped, so the added '\n'
// ends exactly one message and the other side can split on it.
QByteArray lineOf(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Gives nothing for malformed JSON and also for a valid array or bare value. Both ends of the pipe
// skip such a line and go on with the next one.
std::optional<QJsonObject> objectOf(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// A missing or non-numeric value becomes -1 and takes the same range check as any other number.
// The check spans accept to dismissed, so a response added outside those two would be refused
// here.
std::optional<platform::AlertResponse> responseOf(const QJsonValue& value) {
    const int number = value.toInt(-1);
    if (number < static_cast<int>(platform::AlertResponse::accept) ||
        number > static_cast<int>(platform::AlertResponse::dismissed)) {
        return std::nullopt;
    }
    return static_cast<platform::AlertResponse>(number);
}

// The number comes back in the answer and tells takeAnswers() which waiting alert is meant. Enum
// values travel as plain integers, so both processes must agree on their order.
QJsonObject alertRequest(int number, const platform::Alert& alert) {
    QJsonArray buttons;
    for (const auto& button : alert.buttons) {
        buttons.append(QJsonObject{{"title", QString::fromStdString(button.title)},
                                   {"response", static_cast<int>(button.response)}});
    }
    QJsonObject request{{"alert", number},
                        {"style", static_cast<int>(alert.style)},
                        {"message", QString::fromStdString(alert.messageText)},
                        {"informative", QString::fromStdString(alert.informativeText)},
                        {"buttons", buttons}};
    // Left out when unset rather than sent as 0: alertOf() tests for the key, so "no width given"
    // stays distinct from a width of zero.
    if (alert.accessoryWidth) {
        request.insert("accessoryWidth", *alert.accessoryWidth);
    }
    return request;
}

// The reverse of alertRequest(); the keys must match. A missing text reads as empty, and a style
// outside the known range leaves the one a new Alert starts with.
platform::Alert alertOf(const QJsonObject& request) {
    platform::Alert alert;
    const int style = request.value("style").toInt();
    if (style >= static_cast<int>(platform::AlertStyle::warning) &&
        style <= static_cast<int>(platform::AlertStyle::critical)) {
        alert.style = static_cast<platform::AlertStyle>(style);
    }
    alert.messageText = request.value("message").toString().toStdString();
    alert.informativeText = request.value("informative").toString().toStdString();
    for (const auto& value : request.value("buttons").toArray()) {
        const QJsonObject button = value.toObject();
        alert.buttons.push_back(
            {button.value("title").toString().toStdString(),
             responseOf(button.value("response")).value_or(platform::AlertResponse::accept)});
    }
    if (request.contains("accessoryWidth")) {
        alert.accessoryWidth = request.value("accessoryWidth").toDouble();
    }
    return alert;
}

// Writes straight to the descriptor, so no answer lingers in a stdio buffer. write() may take only
// part of the line: of 100 bytes with 60 taken, the pointer moves on by 60 and the loop goes round
// for the other 40.
void writeAnswer(const QJsonObject& answer) {
    const QByteArray line = lineOf(answer);
    const char* bytes = line.constData();
    auto left = static_cast<std::size_t>(line.size());
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes, left);
        // A signal came before anything was written; the same bytes are tried again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // the program that asked has gone
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
}

// A number from the request; anything unknown reads as an X11 tray's.
TrayGestures gesturesOf(int number) {
    // Only listed values are cast, so no number from the pipe becomes an enumerator that does not
    // exist.
    switch (number) {
        case static_cast<int>(TrayGestures::none):
        case static_cast<int>(TrayGestures::clickRightClick):
        case static_cast<int>(TrayGestures::menuOnClick):
            return static_cast<TrayGestures>(number);
        default:
            break;
    }
    return TrayGestures::clickHoldRightClick;
}

}  // namespace

int runDialogHost(std::function<VerticalStack(TrayGestures)> settingsContent) {
    // An answer written after the asking program ended must not end this one.
    std::signal(SIGPIPE, SIG_IGN);
    auto choice = std::make_shared<IconColourChoice>();
    // Raised around each choice->set() made for a request, so the subscriber below does not report
    // the asking program's own colour back to it. This relies on subscribers being called during
    // set().
    bool choiceFromRequest = false;
    choice->subscribe([&choice, &choiceFromRequest] {
        if (!choiceFromRequest) {
            writeAnswer({{"iconColour", QLatin1String(iconColourName(choice->value()))}});
        }
    });
    // The gestures given here are provisional: every settings request sets the content again
    // before the window is shown.
    SettingsWindow window(settingsContent(TrayGestures::clickHoldRightClick));
    // Kept by the asking program; here the choice is only passed on.
    window.setIconColour(std::make_shared<IconColourSetting>(nullptr, choice));
    // The autostart entry is a file of the person's: read and written here directly.
    window.setAutostart(std::make_shared<Autostart>(
        Autostart::standardLocation(QCoreApplication::applicationFilePath().toStdString())));
    // Sent back when the panel has closed, so that the asking program can tell a close that
    // belongs to an earlier request from one that belongs to the latest.
    int settingsRequest = 0;
    window.setClosedHandler(
        [&settingsRequest] { writeAnswer({{"settingsClosed", settingsRequest}}); });

    // The order of the tests matters: a settings request carries "iconColour" as well, so
    // "settings" has to be looked for before the colour on its own.
    auto handle = [&](const QJsonObject& request) {
        if (request.contains("alert")) {
            const int number = request.value("alert").toInt();
            QtAlertPresenter presenter;
            // Blocks until the alert is answered, while its own event loop goes on reading
            // requests. A second alert can therefore be answered before the first, which is why
            // the number is kept for the answer.
            const auto response = presenter.runModal(alertOf(request));
            writeAnswer({{"alert", number}, {"response", static_cast<int>(response)}});
        } else if (request.contains("settings")) {
            settingsRequest = request.value("settings").toInt();
            if (const auto colour =
                    iconColourFromName(request.value("iconColour").toString().toStdString())) {
                choiceFromRequest = true;
                choice->set(*colour);
                choiceFromRequest = false;
            }
            // A panel that is already visible keeps its content and is only brought forward by
            // show(); the new content is used when the next panel is built.
            window.setContent(settingsContent(gesturesOf(request.value("gestures").toInt())));
            window.show();
        } else if (request.contains("iconColour")) {
            // Changed elsewhere while the panel is open.
            if (const auto colour =
                    iconColourFromName(request.value("iconColour").toString().toStdString())) {
                choiceFromRequest = true;
                choice->set(*colour);
                choiceFromRequest = false;
            }
        }
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Holds the start of a line whose end has not arrived yet, between one read and the next.
    QByteArray received;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        // One read per activation is enough: the notifier fires again while input is left, so a
        // request longer than the chunk is put together over several turns.
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            return;
        }
        if (count <= 0) {
            // The asking program is done with us (or gone): every dialog still open is dismissed.
            input.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        received.append(chunk, count);
        // Takes every complete line. If "A\nB\nC" has been received, A and B are handled and C
        // stays until its line break arrives.
        for (qsizetype end = received.indexOf('\n'); end >= 0; end = received.indexOf('\n')) {
            const auto request = objectOf(received.left(end));
            received.remove(0, end + 1);
            if (request) {
                // Not from inside this handler: an alert runs a loop of its own, in which the
                // next request is read.
                QTimer::singleShot(0, &input, [&handle, object = *request] { handle(object); });
            }
        }
    });
    return QApplication::exec();
}

// Compares device and inode of the running image with those of the file now under its name. If the
// name is gone or leads to another file, the /proc link is returned; it still works for starting a
// child, because the forked process runs this same image until it executes the new one.
QString runningProgram() {
    QString self = QStringLiteral("/proc/self/exe");
    QString named = QFile::symLinkTarget(self);
    struct stat running{};
    struct stat file{};
    if (named.isEmpty() || ::stat("/proc/self/exe", &running) != 0 ||
        ::stat(QFile::encodeName(named).constData(), &file) != 0 || running.st_dev != file.st_dev ||
        running.st_ino != file.st_ino) {
        return self;
    }
    return named;
}

DialogProcess::DialogProcess(QString program) : program_(std::move(program)) {}

DialogProcess::~DialogProcess() {
    if (iconColour_) {
        // The subscriber holds a plain pointer to this object, and the setting is shared and may
        // outlive it.
        iconColour_->unsubscribe(iconColourSubscription_);
    }
    if (child_) {
        // Otherwise the waits below could deliver `finished` and run childEnded() on an object
        // that is being destroyed.
        QObject::disconnect(child_.get(), nullptr, nullptr, nullptr);
        ending_.push_back(std::move(child_));
    }
    for (const auto& ending : ending_) {
        if (ending->state() == QProcess::NotRunning) {
            continue;
        }
        // End of input is the child's signal to leave, see runDialogHost(). It has two seconds for
        // that before it is killed, so one stuck child can hold up the program's end by about four
        // seconds at most.
        ending->closeWriteChannel();
        if (!ending->waitForFinished(2000)) {
            ending->kill();
            ending->waitForFinished(2000);
        }
    }
}

// The old subscription is dropped before the pointer changes, because its number means something
// only to the setting that gave it out. Null just detaches.
void DialogProcess::setIconColour(std::shared_ptr<IconColourSetting> setting) {
    if (iconColour_) {
        iconColour_->unsubscribe(iconColourSubscription_);
    }
    iconColour_ = std::move(setting);
    if (!iconColour_) {
        return;
    }
    iconColourSubscription_ = iconColour_->subscribe([this] {
        if (settingsOpen_ && !applyingChildChoice_) {
            send(lineOf({{"iconColour", QLatin1String(iconColourName(iconColour_->value()))}}));
        }
    });
}

qint64 DialogProcess::childPid() const {
    return child_ ? child_->processId() : 0;
}

// Keeps to one running child: returns at once if there is one, otherwise starts it and blocks
// until it has started, for up to five seconds. On failure child_ stays empty, so the next call
// tries again.
bool DialogProcess::ensureChild() {
    if (child_) {
        return true;
    }
    // Ended children are deleted here, outside their own signal handlers; those still on their way
    // out are kept.
    std::erase_if(ending_,
                  [](const auto& ending) { return ending->state() == QProcess::NotRunning; });
    auto child = std::make_unique<QProcess>();
    // Named as the program is, for process lists.
    child->setProgram(program_.isEmpty() ? runningProgram() : program_);
    child->setArguments({QString::fromLatin1(kDialogHostArgument)});
    if (!childPlatform_.isEmpty()) {
        // A process environment replaces the inherited one as a whole, so it begins as a copy of
        // this program's and only one variable is changed.
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), childPlatform_);
        child->setProcessEnvironment(environment);
    }
    // What the toolkit says there belongs with what this program says.
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(child.get(), &QProcess::readyReadStandardOutput, child.get(),
                     [this] { readAnswers(); });
    QObject::connect(child.get(), &QProcess::finished, child.get(), [this] { childEnded(); });
    child->start();
    if (!child->waitForStarted(5000)) {
        return false;
    }
    // An unfinished line from the previous child must not be joined to the first answer of this
    // one.
    pending_.clear();
    child_ = std::move(child);
    return true;
}

// Without a child the line is dropped; a later child learns the current state from the request
// that starts it.
void DialogProcess::send(const QByteArray& line) {
    if (child_) {
        child_->write(line);
    }
}

std::optional<platform::AlertResponse> DialogProcess::runModal(const platform::Alert& alert) {
    if (!ensureChild()) {
        return std::nullopt;
    }
    // Numbers are not used again, so a late answer to an alert that is already over finds no entry
    // and is ignored.
    const int number = nextAlert_++;
    QEventLoop loop;
    // The entry points at the loop on this stack frame, so it has to be erased before this
    // function returns.
    alerts_[number] = Waiting{std::nullopt, &loop};
    send(lineOf(alertRequest(number, alert)));
    // Ended by the answer, by the child's end, or under it (every loop ends when the program's
    // does).
    loop.exec();
    const auto answer = alerts_[number].answer;
    alerts_.erase(number);
    if (!answer) {
        // The run loop ended under the alert: it goes, and whatever else the child shows with it.
        endChild();
    }
    // The entry is already erased, so the child is ended if this was the last alert and no
    // settings panel is open. An outer alert that is still waiting keeps it alive.
    endChildWhenIdle();
    return answer.value_or(platform::AlertResponse::dismissed);
}

bool DialogProcess::showSettings(TrayGestures gestures) {
    if (!ensureChild()) {
        return false;
    }
    // Set before anything else can run, so that endChildWhenIdle() does not take the child for
    // unused.
    settingsOpen_ = true;
    const IconColour colour = iconColour_ ? iconColour_->value() : IconColour::automatic;
    // Each request gets a new number. If the panel of request 1 closes just as request 2 is sent,
    // the late "settingsClosed": 1 does not match 2 and the panel still counts as open.
    send(lineOf({{"settings", ++settingsRequest_},
                 {"gestures", static_cast<int>(gestures)},
                 {"iconColour", QLatin1String(iconColourName(colour))}}));
    return true;
}

void DialogProcess::readAnswers() {
    if (!child_) {
        return;
    }
    // Answers are short: a child that sends a longer line is not one to trust, and is ended
    // before the line fills the memory.
    while (child_ && child_->bytesAvailable() > 0) {
        // takeAnswers() leaves only an unfinished line of at most 8192 bytes, so at least one byte
        // is asked for. With 100 bytes pending up to 8093 are read, making 8193: just enough to
        // see that the limit is passed.
        pending_.append(child_->read(kAnswerLimit + 1 - pending_.size()));
        // Without a line break this is -1, so end + 1 is 0 and the whole buffer counts as the
        // unfinished line: 8192 bytes are accepted, 8193 are not.
        const auto end = pending_.lastIndexOf('\n');
        if (pending_.size() - (end + 1) > kAnswerLimit) {
            pending_ = QByteArray();
            killChild();
            return;
        }
        takeAnswers();
    }
    // This ends the child after a panel was closed. An alert just answered still has its entry, so
    // there the decision is left to runModal().
    endChildWhenIdle();
}

void DialogProcess::takeAnswers() {
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        const auto answer = objectOf(pending_.left(end));
        pending_.remove(0, end + 1);
        if (!answer) {
            continue;
        }
        if (answer->contains("alert")) {
            const auto waiting = alerts_.find(answer->value("alert").toInt());
            // The first answer is the one given; a later one is not taken back into it.
            if (waiting != alerts_.end() && waiting->second.loop != nullptr &&
                !waiting->second.answer) {
                // Stored before quit(), since runModal() reads it once exec() returns. If alert 2
                // was opened inside the loop of alert 1, an answer to 1 waits in the map until the
                // inner loop is done. An unknown response counts as dismissed, so the caller is
                // not left waiting.
                waiting->second.answer = responseOf(answer->value("response"))
                                             .value_or(platform::AlertResponse::dismissed);
                waiting->second.loop->quit();
            }
        } else if (answer->contains("iconColour")) {
            const auto colour =
                iconColourFromName(answer->value("iconColour").toString().toStdString());
            if (colour && iconColour_) {
                applyingChildChoice_ = true;
                // The child has no settings file behind its choice; this call is what saves it.
                iconColour_->set(*colour);
                applyingChildChoice_ = false;
            }
        } else if (answer->contains("settingsClosed")) {
            // Not one that closed before the latest request to show it again.
            if (answer->value("settingsClosed").toInt() == settingsRequest_) {
                settingsOpen_ = false;
            }
        }
    }
}

// Only marks the alerts and stops their loops. Each runModal() erases its own entry later, so the
// map does not change during this walk, and an answer already given is kept.
void DialogProcess::dismissWaitingAlerts() {
    for (auto& [number, waiting] : alerts_) {
        if (waiting.loop != nullptr && !waiting.answer) {
            waiting.answer = platform::AlertResponse::dismissed;
            waiting.loop->quit();
        }
    }
    settingsOpen_ = false;
}

void DialogProcess::childEnded() {
    // What the child did not answer was dismissed with it.
    dismissWaitingAlerts();
    if (child_) {
        // Not deleted from inside its own signal.
        QObject::disconnect(child_.get(), nullptr, nullptr, nullptr);
        // This empties child_, so the next dialog starts a new child; the ended one waits in
        // ending_ for deletion.
        ending_.push_back(std::move(child_));
    }
}

// Lets go of the child without waiting for it. Its signals are cut first: a `finished` arriving
// late would otherwise run childEnded() against a newer child and dismiss that one's alerts.
void DialogProcess::endChild() {
    dismissWaitingAlerts();
    if (!child_) {
        return;
    }
    // Told by the end of its input; it goes once it has read everything before.
    QObject::disconnect(child_.get(), nullptr, nullptr, nullptr);
    child_->closeWriteChannel();
    ending_.push_back(std::move(child_));
}

// Unlike endChild(), does not rely on the child reading its input to the end, as one that breaks
// the line limit may not.
void DialogProcess::killChild() {
    dismissWaitingAlerts();
    if (!child_) {
        return;
    }
    QObject::disconnect(child_.get(), nullptr, nullptr, nullptr);
    child_->kill();
    ending_.push_back(std::move(child_));
}

void DialogProcess::endChildWhenIdle() {
    if (child_ && alerts_.empty() && !settingsOpen_) {
        endChild();
    }
}

ChildProcessAlertPresenter::ChildProcessAlertPresenter(std::shared_ptr<DialogProcess> dialogs)
    : dialogs_(std::move(dialogs)) {}

platform::AlertResponse ChildProcessAlertPresenter::runModal(const platform::Alert& alert) {
    // Empty means only that no child could be started. An alert dismissed in the child is an
    // answer too and is not shown a second time here.
    if (const auto response = dialogs_->runModal(alert)) {
        return *response;
    }
    return QtAlertPresenter().runModal(alert);
}

}  // namespace wakecup::linux_backend
