// SPDX-License-Identifier: MIT
#include "app/cli/ControlClient.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/Translations.h"
#include "app/cli/Duration.h"
#include "app/control/ControlInterface.h"
#include "app/control/IconColourInterface.h"
#include "app/settings/IconColourSetting.h"
#include "platform/linux/JsonFileDefaults.h"
#include "platform/linux/desktop/Autostart.h"
#include "platform/linux/desktop/SingleInstance.h"

// Carries out one command given to wakecup on the command line and turns the outcome into an exit
// status. runCommandLine tells commands from tray starts and hands a parsed command to
// runControlCommand, which prints help and version without Qt and sets up a QCoreApplication for
// the rest. Requests about the mode go through Client, which sends a D-Bus call and waits for the
// answer; a change that succeeds is followed by a fresh query of the state. The while command
// takes a hold, runs the program and ends the hold on the same connection. The icon colour and
// autostart have paths of their own.
extern char** environ;

namespace wakecup::cli {

namespace {

namespace lb = wakecup::linux_backend;

// Exit statuses: 1 for a request that failed or was refused, 3 when no wakecup runs. The 2 between
// them is what runCommandLine returns for bad arguments.
constexpr int kRefused = 1;
constexpr int kNotRunning = 3;
// As with env and timeout, 125 to 127 mean that the program itself was not run; runWhile otherwise
// returns the status that waitForChild works out.
constexpr int kWhileFailed = 125;
constexpr int kCannotRun = 126;
constexpr int kNotFound = 127;
// A request may wait on an alert that a person has to answer.
constexpr int kAnswerTimeoutMs = 10 * 60 * 1000;
constexpr int kWaitingNoticeMs = 1000;

void say(const std::string& line) {
    std::fprintf(stderr, "wakecup: %s\n", lb::localized(line).c_str());
}

// Blocking access to the running wakecup. The service takes the sender's bus name as the owner of
// a hold, so BeginHold and EndHold have to come from the same connection.
class Client {
  public:
    Client() : bus_(QDBusConnection::sessionBus()) {}

    // Says why and returns false when no wakecup answers in this session.
    bool reachable() {
        if (!bus_.isConnected() || bus_.interface() == nullptr) {
            say("no session bus, so no running wakecup can be reached");
            return false;
        }
        // A query that fails converts to false, so it is reported as not running as well.
        if (!bus_.interface()->isServiceRegistered(
                QString::fromLatin1(lb::SingleInstance::kServiceName))) {
            say("wakecup is not running in this session");
            return false;
        }
        return true;
    }

    // An error comes back as a message like any other answer; callers tell the two apart by its
    // type, mostly through succeeded().
    QDBusMessage call(const char* method, const QVariantList& arguments = {}) {
        auto message = QDBusMessage::createMethodCall(
            QString::fromLatin1(lb::SingleInstance::kServiceName),
            QString::fromLatin1(lb::ControlInterface::kObjectPath),
            QString::fromLatin1(lb::ControlInterface::kInterface), QString::fromLatin1(method));
        message.setArguments(arguments);
        return answerOf(message);
    }

    // One GetAll instead of a Get for each property, so that the values come from a single answer.
    // A failed call gives an empty map, which status() notices by the absent Mode.
    QVariantMap properties() {
        auto message = QDBusMessage::createMethodCall(
            QString::fromLatin1(lb::SingleInstance::kServiceName),
            QString::fromLatin1(lb::ControlInterface::kObjectPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        message << QString::fromLatin1(lb::ControlInterface::kInterface);
        const auto reply = answerOf(message);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        // The map arrives still marshalled as a QDBusArgument; qdbus_cast unpacks it.
        return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    }

  private:
    // Waits for the answer; a request that waits on an alert says so after a second.
    QDBusMessage answerOf(const QDBusMessage& message) {
        // Asynchronous with a local event loop, because a blocking call could not run the timer
        // that prints the notice. After the timeout the reply is a NoReply error, which failureOf
        // words for the user.
        const QDBusPendingCall pending = bus_.asyncCall(message, kAnswerTimeoutMs);
        if (!pending.isFinished()) {
            QEventLoop loop;
            const QDBusPendingCallWatcher watcher(pending);
            QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop,
                             &QEventLoop::quit);
            QTimer notice;
            notice.setSingleShot(true);
            QObject::connect(&notice, &QTimer::timeout,
                             [] { say("waiting for the alert on screen\u2026"); });
            notice.start(kWaitingNoticeMs);
            // The answer may have come while the watcher and timer were being set up; then there
            // is nothing to wait for. Leaving this block destroys the timer, so no notice follows
            // the answer.
            if (!pending.isFinished()) {
                loop.exec();
            }
        }
        return pending.reply();
    }

    QDBusConnection bus_;
};

// The reason a reply gives, for one line on standard error.
std::string failureOf(const QDBusMessage& reply) {
    // The service name is taken but the control object or the method is not there, which is why
    // the message suggests a wakecup still starting or an older one.
    if (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownObject") ||
        reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
        return "the running wakecup does not take commands (is it still starting, or older?)";
    }
    if (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply")) {
        return "no answer from wakecup (an alert may be waiting on the screen)";
    }
    return reply.errorMessage().toStdString();
}

bool succeeded(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return true;
    }
    say(failureOf(reply));
    return false;
}

std::string modeTitle(const QString& mode) {
    if (mode == QStringLiteral("keepAwake")) {
        return "Keep Awake";
    }
    if (mode == QStringLiteral("keepAwakeClosedLid")) {
        return "Keep Awake (closed lid)";
    }
    return "Off";
}

int status(Client& client, bool json) {
    const QVariantMap properties = client.properties();
    if (!properties.contains(QStringLiteral("Mode"))) {
        say("the running wakecup does not answer with its state");
        return kRefused;
    }
    const QString mode = properties.value(QStringLiteral("Mode")).toString();
    // The service sends 0 for no deadline. A time left of 0 is therefore ambiguous by itself, and
    // the deadline has to be looked at first.
    const qlonglong deadline = properties.value(QStringLiteral("Deadline")).toLongLong();
    const qlonglong left = properties.value(QStringLiteral("TimeLeft")).toLongLong();
    const bool prevented = properties.value(QStringLiteral("LidSleepPrevented")).toBool();
    const bool held = properties.value(QStringLiteral("Held")).toBool();
    const std::string toolTip =
        properties.value(QStringLiteral("ToolTip")).toString().toStdString();
    if (json) {
        // Both time keys are present in every output, as null without a deadline, so a script need
        // not test whether they exist.
        nlohmann::json out = {{"mode", mode.toStdString()},
                              {"deadline", nullptr},
                              {"timeLeft", nullptr},
                              {"held", held},
                              {"lidSleepPrevented", prevented},
                              {"toolTip", toolTip}};
        if (deadline != 0) {
            out["deadline"] = deadline;
            out["timeLeft"] = left;
        }
        std::printf("%s\n", out.dump().c_str());
        return 0;
    }
    std::string line = modeTitle(mode);
    if (mode != QStringLiteral("off")) {
        // Tested before the deadline, since the service reports a deadline of 0 during a hold and
        // the line would otherwise say there is no time limit.
        if (held) {
            line += ", while a command runs";
        } else {
            // With a deadline set, 5400 seconds left gives "Keep Awake, 1h30m left" and 0 gives
            // "Keep Awake, the time is up".
            line += deadline == 0 ? ", no time limit"
                    : left > 0    ? ", " + formatDuration(left) + " left"
                                  : ", the time is up";
        }
    }
    if (mode == QStringLiteral("keepAwakeClosedLid")) {
        line += prevented ? "; lid-close sleep prevented" : "; lid-close sleep not prevented yet";
    }
    std::printf("%s\n%s\n", lb::localized(line).c_str(), lb::localized(toolTip).c_str());
    return 0;
}

// Waits for `child` while taking SIGINT, SIGTERM, SIGHUP and SIGQUIT synchronously: one sent by
// another process to us is passed on; one from the terminal already reached the child.
int waitForChild(pid_t child, const sigset_t& handled) {
    // Check first, then sleep until a signal. The handled signals must be blocked by the caller: a
    // SIGCHLD that arrives between waitpid and sigwaitinfo then stays pending and wakes the wait,
    // instead of being lost.
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            // The shell convention for a program ended by a signal: SIGTERM is 15, so the status
            // is 143.
            if (WIFSIGNALED(status)) {
                return 128 + WTERMSIG(status);
            }
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        }
        if (done < 0 && errno != EINTR) {
            return 1;
        }
        siginfo_t info{};
        if (sigwaitinfo(&handled, &info) < 0) {
            continue;
        }
        // On Linux a signal sent by a process has a code of 0 or less, while Ctrl+C comes from the
        // kernel with a positive one. Passing the latter on would deliver it to the child twice.
        if (info.si_signo != SIGCHLD && info.si_code <= 0) {
            kill(child, info.si_signo);
        }
    }
}

// Holds the computer awake for as long as the program runs. The order matters: block the signals,
// take the hold, start the program, wait, end the hold.
int runWhile(const Command& command) {
    // Before the bus connection starts its thread, so that no thread takes these signals.
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(&handled, signal);
    }
    sigset_t previous;
    // The old mask is kept for the child. This process stays blocked, so an interrupt cannot end
    // it before EndHold is sent.
    pthread_sigmask(SIG_BLOCK, &handled, &previous);

    Client client;
    if (!client.reachable()) {
        say("the command was not run");
        return kWhileFailed;
    }
    // The answer comes once the hold is taken or refused, so the program does not start without
    // one.
    const auto begun = client.call("BeginHold");
    if (!succeeded(begun)) {
        say("the command was not run");
        return kWhileFailed;
    }
    const uint hold = begun.arguments().value(0).toUInt();

    std::vector<char*> argv;
    // The pointers lead into command.program, which must outlive the spawn and hold at least the
    // program's name. The list ends with a null pointer, as exec requires.
    argv.reserve(command.program.size() + 1);
    for (const auto& word : command.program) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, so the child gets the default actions back,
    // SIGPIPE included.
    for (const int signal : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The mask is inherited too: with the blocked one, the program would not react to Ctrl+C.
    posix_spawnattr_setsigmask(&attributes, &previous);
    // Without these flags posix_spawn disregards both sets.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    const int spawnError =
        posix_spawnp(&child, argv.front(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);

    int result = 0;
    // posix_spawnp returns the error number instead of setting errno. ENOENT gives 127; others,
    // such as EACCES for a file that may not be executed, give 126.
    if (spawnError != 0) {
        say(displayed(command.program.front()) + ": " + std::strerror(spawnError));
        result = spawnError == ENOENT ? kNotFound : kCannotRun;
    } else {
        result = waitForChild(child, handled);
    }
    // Reached after a failed start as well, so the hold does not outlast this step. The number
    // goes as an unsigned integer to match the slot's parameter, and a failure here is reported
    // without changing the program's status.
    const auto ended = client.call("EndHold", {QVariant::fromValue(hold)});
    if (ended.type() != QDBusMessage::ReplyMessage) {
        say("could not end the hold: " + failureOf(ended));
    }
    return result;
}

// Through the running wakecup, which keeps the settings file; in the file itself when none runs.
int iconColour(const Command& command) {
    auto bus = QDBusConnection::sessionBus();
    const auto service = QString::fromLatin1(lb::SingleInstance::kServiceName);
    if (bus.isConnected() && bus.interface() != nullptr &&
        bus.interface()->isServiceRegistered(service)) {
        const auto path = QString::fromLatin1(lb::IconColourInterface::kObjectPath);
        const auto interface = QString::fromLatin1(lb::IconColourInterface::kInterface);
        QDBusMessage message;
        // No colour given means a question: the property is read instead of set.
        if (command.iconColour.empty()) {
            message = QDBusMessage::createMethodCall(
                service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("Get"));
            message << interface << QStringLiteral("IconColour");
        } else {
            message = QDBusMessage::createMethodCall(service, path, interface,
                                                     QStringLiteral("SetIconColour"));
            message << QString::fromStdString(command.iconColour);
        }
        const auto reply = bus.call(message, QDBus::Block, kAnswerTimeoutMs);
        if (!succeeded(reply) || reply.arguments().isEmpty()) {
            return kRefused;
        }
        // Properties.Get wraps its value in a D-Bus variant; a plain value is printed as it is.
        QVariant value = reply.arguments().constFirst();
        if (value.userType() == qMetaTypeId<QDBusVariant>()) {
            value = value.value<QDBusVariant>().variant();
        }
        std::printf("%s\n", qPrintable(value.toString()));
        return 0;
    }
    const auto file = lb::JsonFileDefaults::standardLocation();
    lb::JsonFileDefaults defaults(file);
    // A name that is not a known colour writes nothing and goes on to print the colour in force.
    if (const auto chosen = lb::iconColourFromName(command.iconColour)) {
        defaults.set(lb::IconColourSetting::kKey, command.iconColour);
        // A write that fails is only logged: read the file back to be sure.
        if (lb::IconColourSetting::read(lb::JsonFileDefaults(file)) != *chosen) {
            say("could not save the icon colour in " + file.string());
            return kRefused;
        }
    }
    std::printf("%s\n", lb::iconColourName(lb::IconColourSetting::read(defaults)));
    return 0;
}

// In the autostart directories themselves: no running wakecup is needed.
int autostart(const Command& command) {
    // The path of this executable is known only once a QCoreApplication exists, which
    // runControlCommand sees to.
    auto entry =
        lb::Autostart::standardLocation(QCoreApplication::applicationFilePath().toStdString());
    if (!command.autostart.empty()) {
        std::string problem;
        if (!entry.set(command.autostart == "on", &problem)) {
            say(problem);
            return kRefused;
        }
    }
    // Read back from the entry after any change, so the output is the resulting state and not the
    // request.
    std::printf("%s\n", entry.enabled() ? "on" : "off");
    return 0;
}

}  // namespace

int runControlCommand(const Command& command, int argc, char** argv) {
    if (command.verb == Verb::help) {
        std::fputs(lb::localized(usageText()).c_str(), stdout);
        return 0;
    }
    if (command.verb == Verb::version) {
        std::fputs(versionText().c_str(), stdout);
        return 0;
    }
    if (command.verb == Verb::whileRunning) {
        QCoreApplication application(argc, argv);
        return runWhile(command);
    }
    QCoreApplication application(argc, argv);
    if (command.verb == Verb::iconColour) {
        return iconColour(command);
    }
    if (command.verb == Verb::autostart) {
        return autostart(command);
    }
    Client client;
    if (!client.reachable()) {
        return kNotRunning;
    }
    QDBusMessage reply;
    switch (command.verb) {
        case Verb::on:
            // Two requests: the mode first, then the time. The second finds wakecup already on and
            // leaves the closed-lid mode alone; if the first is refused, the time is not touched.
            if (command.closedLid) {
                reply = client.call("SetMode", {QStringLiteral("keepAwakeClosedLid")});
                if (!succeeded(reply)) {
                    return kRefused;
                }
            }
            reply =
                command.seconds
                    ? client.call("KeepAwakeFor",
                                  {QVariant::fromValue(static_cast<qlonglong>(*command.seconds))})
                    : client.call("KeepAwakeIndefinitely");
            break;
        case Verb::off:
            reply = client.call("SetMode", {QStringLiteral("off")});
            break;
        case Verb::toggle:
            reply = client.call("Cycle");
            break;
        case Verb::status:
            return status(client, command.json);
        // Dealt with above; listed without a default so that the compiler can point out a verb
        // added later.
        case Verb::help:
        case Verb::version:
        case Verb::whileRunning:
        case Verb::iconColour:
        case Verb::autostart:
            return 0;
    }
    if (!succeeded(reply)) {
        return kRefused;
    }
    return status(client, false);
}

std::optional<int> runCommandLine(int argc, char** argv) {
    // Skips the program name, so argc must be at least 1.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!isCommandLine(arguments)) {
        if (const auto error = checkStartOptions(arguments)) {
            say(*error);
            std::fprintf(stderr, "%s (see wakecup --help)\n", kUsageLine);
            return 2;
        }
        // Absent tells the caller to go on and start the tray program.
        return std::nullopt;
    }
    const auto parsed = parseCommandLine(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        say(error->message);
        std::fprintf(stderr, "%s (see wakecup --help)\n", kUsageLine);
        return 2;
    }
    return runControlCommand(std::get<Command>(parsed), argc, argv);
}

}  // namespace wakecup::cli
