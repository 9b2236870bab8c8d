// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <optional>

#include "platform/linux/desktop/DesktopAppearance.h"
#include "platform/linux/desktop/GtkSettings.h"
#include "platform/linux/desktop/QtApplication.h"
#include "platform/linux/desktop/SingleInstance.h"
#include "platform/linux/desktop/TerminationSignals.h"

namespace wakecup::linux_backend {
namespace {

// Checks termination signals, single-instance claims, the terminate handler and light or dark
// detection against real signals, files, child processes and a session bus. Most results arrive
// through the Qt event loop of the test's own thread, so a test that only slept would never see
// them: runUntil keeps processing events until its condition holds or 10 seconds pass, then
// evaluates the condition once more and returns that. Helper classes play the desktop's side, a
// settings portal on the bus or a value of XDG_CURRENT_DESKTOP. They have to be in place before
// the object under test is constructed, which starts looking at its surroundings right away.
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}

TEST(DesktopShell, EachTerminationSignalReachesTheHandlerOnTheEventLoop) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds asynchronous signals back until its next intercepted call, and the
    // event loop's wait (inside GLib, not built for it) never delivers them.
    GTEST_SKIP() << "signal delivery is changed by ThreadSanitizer";
#endif
    std::vector<int> received;
    TerminationSignals termination({SIGINT, SIGTERM, SIGHUP},
                                   [&](int number) { received.push_back(number); });
    // Asserted before anything is raised: without an installed handler, the default action of
    // SIGTERM or SIGHUP would end the whole test program.
    ASSERT_TRUE(termination.isActive());
    // raise() returns only after the signal's handler has run on this thread, so a vector that is
    // still empty afterwards shows that the callback was put off to the event loop.
    std::raise(SIGTERM);
    std::raise(SIGHUP);
    EXPECT_TRUE(received.empty());  // not from inside the signal handler
    ASSERT_TRUE(runUntil([&] { return received.size() == 2; }));
    // The order is that of raising, not of the signal numbers: on Linux SIGTERM is 15 and SIGHUP
    // is 1.
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGHUP}));
}

TEST(DesktopShell, TerminateRunsTheGivenHandler) {
    int terminations = 0;
    QtApplication application([&] { ++terminations; });
    application.terminate();
    // No events are processed in between, so the handler has to run inside terminate() itself,
    // exactly once.
    EXPECT_EQ(terminations, 1);
}

TEST(DesktopShell, ASecondStartAsksTheFirstToShowTheSettingsPanel) {
    auto first = QDBusConnection::sessionBus();
    ASSERT_TRUE(first.isConnected()) << "the test program starts a private session bus";
    const QString name = QStringLiteral("io.github.wakecup.test");
    int shown = 0;
    auto claim = SingleInstance::claim(first, [&] { ++shown; }, name);
    ASSERT_EQ(claim.outcome, SingleInstance::Outcome::first);

    // A connection opened under its own name gets its own address on the bus, so one process can
    // play two starts. Another sessionBus() call would return the connection the first claim
    // already uses.
    auto second =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
    auto secondClaim = SingleInstance::claim(second, [] {}, name);
    EXPECT_EQ(secondClaim.outcome, SingleInstance::Outcome::askedRunningInstance);
    EXPECT_EQ(secondClaim.instance, nullptr);
    // The request crosses the bus and is delivered to the first claim by the event loop, so the
    // count rises only while events are processed.
    ASSERT_TRUE(runUntil([&] { return shown == 1; }));

    // Once the first has gone, the next start is the only one.
    claim.instance.reset();
    // This is the connection that was turned away before. With the first instance destroyed the
    // name is free again, so the same call now ends in Outcome::first.
    auto third = SingleInstance::claim(second, [] {}, name);
    EXPECT_EQ(third.outcome, SingleInstance::Outcome::first);
    third.instance.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
}

// A portal value of 1 means dark and 2 means light, whatever the palette looks like; 0 and a
// missing value both leave the choice to the palette. The first two cases pair the portal with the
// opposite palette, so an answer wrongly taken from the palette would show.
TEST(DesktopAppearance, ThePortalPreferenceDecidesAndThePaletteServesWithoutOne) {
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    struct Case {
        std::optional<unsigned> portal;
        const QPalette& palette;
        platform::ColorScheme expected;
    } cases[] = {
        {1u, light, platform::ColorScheme::dark},
        {2u, dark, platform::ColorScheme::light},
        {0u, dark, platform::ColorScheme::dark},
        {0u, light, platform::ColorScheme::light},
        {std::nullopt, dark, platform::ColorScheme::dark},
        {std::nullopt, light, platform::ColorScheme::light},
    };
    for (const auto& c : cases) {
        const auto appearance = linux_backend::DesktopAppearance::resolve(c.portal, c.palette);
        EXPECT_EQ(appearance.scheme, c.expected);
        EXPECT_EQ(appearance.primary, c.expected == platform::ColorScheme::dark
                                          ? platform::Appearance::dark().primary
                                          : platform::Appearance::light().primary);
    }
}

TEST(DesktopAppearance, ReadsTheColourSchemeThroughTheVariantsAroundIt) {
    const QVariant plain = QVariant::fromValue(1u);
    const QVariant wrapped = QVariant::fromValue(QDBusVariant(QVariant::fromValue(2u)));
    // Two layers is also how the held Read answer is built in the overtaking test further down,
    // while its change signal carries a single layer. Both have to come out as the bare number.
    const QVariant twice = QVariant::fromValue(
        QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)))));
    EXPECT_EQ(linux_backend::DesktopAppearance::colorSchemeFrom(plain), 1u);
    EXPECT_EQ(linux_backend::DesktopAppearance::colorSchemeFrom(wrapped), 2u);
    EXPECT_EQ(linux_backend::DesktopAppearance::colorSchemeFrom(twice), 1u);
    // A value of another type gives no answer at all, not 0, which would count as a reply from the
    // portal.
    EXPECT_EQ(linux_backend::DesktopAppearance::colorSchemeFrom(QVariant(QStringLiteral("dark"))),
              std::nullopt);
}

TEST(DesktopAppearance, FollowsGtksSettingsFileAsItChanges) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // GtkSettings is given no path, so the variable must point at the temporary folder before the
    // object is constructed.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    int changes = 0;
    {
        // The inner scope ends the object's life while the variable and the folder it depends on
        // are still in place.
        linux_backend::GtkSettings gtk([&] { ++changes; });
        EXPECT_EQ(gtk.preference(), std::nullopt);
        // The folder does not exist yet, as on a fresh account.
        ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("gtk-3.0")));
        QFile file(config.filePath(QStringLiteral("gtk-3.0/settings.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Settings]\ngtk-theme-name=Adwaita-dark\n");
        file.close();
        EXPECT_TRUE(runUntil([&] { return gtk.preference() == platform::ColorScheme::dark; }));
        // Only a lower bound, as making the folder and writing the file may be noticed separately.
        EXPECT_GE(changes, 1);
    }
    qputenv("XDG_CONFIG_HOME", saved);
}

// GNOME's interface keys come from `gsettings get`, one run per key with an argument vector;
// here a stand-in first on the path answers from the environment it inherited.
TEST(DesktopAppearance, ReadsGnomesInterfaceKeysThroughGsettings) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString log = scratch.filePath(QStringLiteral("calls"));
    QFile fake(scratch.filePath(QStringLiteral("gsettings")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // The script logs its arguments joined by bars, so a query for the theme leaves
    // "get|org.gnome.desktop.interface|gtk-theme|". The line is logged before the answer is
    // printed. Other commands or schemas exit with 2, and two empty answers make it exit with 1.
    fake.write(
        "#!/bin/sh\n"
        // One write per call: the two runs go on at the same time.
        "line=$(printf '%s|' \"$@\"); printf '%s\\n' \"$line\" >> \"$FAKE_GSETTINGS_LOG\"\n"
        "[ \"$1|$2\" = 'get|org.gnome.desktop.interface' ] || exit 2\n"
        "[ -n \"$FAKE_SCHEME$FAKE_THEME\" ] || exit 1  # the schema is not installed\n"
        "case \"$3\" in color-scheme) echo \"$FAKE_SCHEME\" ;; gtk-theme) echo \"$FAKE_THEME\" ;; "
        "*) exit 2 ;; esac\n");
    // Closing flushes the script, and Linux refuses to execute a file that is still open for
    // writing.
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QByteArray savedPath = qgetenv("PATH");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("PATH", scratch.path().toUtf8() + ':' + savedPath);
    // An empty configuration folder keeps the settings.ini of whoever runs the tests out of the
    // result.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("FAKE_GSETTINGS_LOG", log.toUtf8());

    struct Case {
        const char* scheme;
        const char* theme;
        std::optional<platform::ColorScheme> expected;
    };
    // The values carry the single quotes that gsettings prints around strings. An explicit scheme
    // decides; 'default' leaves it to the theme name, where 'Yaru-dark' gives dark but 'Adwaita'
    // gives no preference rather than light.
    const Case cases[] = {
        {"'prefer-dark'", "'Adwaita'", platform::ColorScheme::dark},
        {"'prefer-light'", "'Adwaita'", platform::ColorScheme::light},
        {"'default'", "'Yaru-dark'", platform::ColorScheme::dark},
        {"'default'", "'Adwaita'", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases) {
        // The log is appended to, so it is cleared for each case; otherwise the two lines counted
        // below could be those of the case before.
        QFile::remove(log);
        // Set before GtkSettings is constructed, because a child process gets its environment when
        // it starts.
        qputenv("FAKE_SCHEME", c.scheme);
        qputenv("FAKE_THEME", c.theme);
        GtkSettings gtk(nullptr);
        const auto calls = [&] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        // Two lines mean that both runs have started, not that their answers have been read, hence
        // the further waiting below.
        EXPECT_TRUE(runUntil([&] { return calls().count(QLatin1Char('\n')) == 2; })) << c.scheme;
        if (c.expected) {
            EXPECT_TRUE(runUntil([&] { return gtk.preference() == c.expected; })) << c.scheme;
        } else {
            // Both answers are in; give them time to be read, then nothing may be decided.
            QElapsedTimer settle;
            settle.start();
            // The preference is also empty before any answer is read, so runUntil would succeed at
            // once and prove nothing. Only a fixed stretch of event processing can show that it
            // stays empty.
            while (settle.elapsed() < 300) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
            EXPECT_EQ(gtk.preference(), std::nullopt) << c.scheme;
        }
        // The lines are looked up rather than compared in order, since either run may log first.
        const QStringList lines = calls().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_TRUE(
            lines.contains(QStringLiteral("get|org.gnome.desktop.interface|color-scheme|")));
        EXPECT_TRUE(lines.contains(QStringLiteral("get|org.gnome.desktop.interface|gtk-theme|")));
    }
    qputenv("PATH", savedPath);
    qputenv("XDG_CONFIG_HOME", savedConfig);
    qunsetenv("FAKE_GSETTINGS_LOG");
    qunsetenv("FAKE_SCHEME");
    qunsetenv("FAKE_THEME");
}

// A settings portal on the test's private bus, played by python3-dbusmock.
class FakePortal {
  public:
    static constexpr const char* kPython = "/usr/bin/python3";

    // Returns true only when the portal can answer Read, so nothing that queries it should be
    // constructed earlier. With colorScheme 1 the mocked method body becomes "ret = dbus.UInt32(1,
    // variant_level=1)", which gives the same answer whichever setting is asked for.
    bool start(unsigned colorScheme) {
        process_.start(kPython,
                       {"-m", "dbusmock", "--session", "org.freedesktop.portal.Desktop",
                        "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings"});
        if (!process_.waitForStarted(10000)) {
            return false;
        }
        auto bus = QDBusConnection::sessionBus();
        // A started process has not necessarily claimed its bus name yet, and adding the method
        // before that would fail.
        if (!runUntil([&] {
                return bus.interface()
                    ->isServiceRegistered("org.freedesktop.portal.Desktop")
                    .value();
            })) {
            return false;
        }
        return python(QString("o.AddMethod('org.freedesktop.portal.Settings', 'Read', 'ss', 'v', "
                              "'ret = dbus.UInt32(%1, variant_level=1)', "
                              "dbus_interface='org.freedesktop.DBus.Mock')")
                          .arg(colorScheme));
    }

    // Sends the signal only. Read goes on answering with the value given to start(), so a new
    // scheme seen after this call can only have come from the signal.
    bool emitColorScheme(unsigned colorScheme) {
        return python(QString("o.EmitSignal('org.freedesktop.portal.Settings', 'SettingChanged', "
                              "'ssv', ['org.freedesktop.appearance', 'color-scheme', "
                              "dbus.UInt32(%1, variant_level=1)], "
                              "dbus_interface='org.freedesktop.DBus.Mock')")
                          .arg(colorScheme));
    }

    ~FakePortal() {
        process_.kill();
        // Waits for the process to be gone, so that its bus name is free for a later test that
        // plays the portal itself.
        process_.waitForFinished(10000);
    }

  private:
    // Blocks without processing events, which works because the mock being addressed runs in a
    // process of its own. A timeout or a Python exception, which gives a nonzero exit code, comes
    // back as false.
    static bool python(const QString& statement) {
        QProcess call;
        call.start(kPython,
                   {"-c",
                    "import dbus; o = dbus.SessionBus().get_object("
                    "'org.freedesktop.portal.Desktop', '/org/freedesktop/portal/desktop'); " +
                        statement});
        return call.waitForFinished(10000) && call.exitCode() == 0;
    }

    QProcess process_;
};

// XDG_CURRENT_DESKTOP for one test: a desktop whose panel follows the colour scheme, where the
// portal's preference counts (on a bar that styles itself the cup is outlined instead).
class CurrentDesktop {
  public:
    explicit CurrentDesktop(const char* desktop) : saved_(qgetenv("XDG_CURRENT_DESKTOP")) {
        qputenv("XDG_CURRENT_DESKTOP", desktop);
    }
    ~CurrentDesktop() {
        // qgetenv gives a null array for a variable that was not set, so unset is restored as
        // unset and not as an empty string.
        if (saved_.isNull()) {
            qunsetenv("XDG_CURRENT_DESKTOP");
        } else {
            qputenv("XDG_CURRENT_DESKTOP", saved_);
        }
    }
    // A copy would restore the variable a second time, possibly while the original is still meant
    // to be in force.
    CurrentDesktop(const CurrentDesktop&) = delete;
    CurrentDesktop& operator=(const CurrentDesktop&) = delete;

  private:
    QByteArray saved_;
};

TEST(DesktopAppearance, FollowsThePortalsColourSchemeAndItsChanges) {
    if (!QFile::exists(FakePortal::kPython)) {
        GTEST_SKIP() << "needs /usr/bin/python3 with python3-dbusmock";
    }
    FakePortal portal;
    ASSERT_TRUE(portal.start(1)) << "python3-dbusmock could not play the portal";
    const CurrentDesktop desktop("XFCE");
    int changes = 0;
    linux_backend::DesktopAppearance appearance([&] { ++changes; });
    ASSERT_TRUE(
        runUntil([&] { return appearance.current().scheme == platform::ColorScheme::dark; }));

    // Reading the initial value may already have counted as a change, so the signal is measured
    // from here.
    const int before = changes;
    ASSERT_TRUE(portal.emitColorScheme(2));
    ASSERT_TRUE(runUntil([&] { return changes > before; }));
    // Checked without further waiting: the new value has to be in place by the time the change is
    // reported.
    EXPECT_EQ(appearance.current().scheme, platform::ColorScheme::light);
}

// A settings portal that holds its answer to a read back until told, so that a change can
// overtake it.
class LateReplyingPortal final : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (message.member() != QStringLiteral("Read")) {
            return false;
        }
        // Stops Qt from replying by itself when this method returns. The copy kept in heldRead is
        // what the reply is created from later; another Read would replace it.
        message.setDelayedReply(true);
        heldRead = message;
        return true;
    }
    QDBusMessage heldRead;
};

// The portal answers a read with what it knew then. A SettingChanged handed over before that
// answer is newer than it, and must not be overwritten by it.
TEST(DesktopAppearance, APortalChangeOvertakingAnOlderReadKeepsItsValue) {
    const QString name = QStringLiteral("late-portal");
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    auto portal = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    ASSERT_TRUE(portal.isConnected());
    LateReplyingPortal object;
    // The object is registered before the service name is taken, so a caller that sees the name
    // also finds the object.
    ASSERT_TRUE(portal.registerVirtualObject(path, &object));
    ASSERT_TRUE(portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    const CurrentDesktop desktop("XFCE");
    linux_backend::DesktopAppearance appearance([] {});
    // heldRead has no valid type until a Read arrives. Sending the change only after that makes
    // sure there is an older answer for it to overtake.
    ASSERT_TRUE(
        runUntil([&] { return object.heldRead.type() == QDBusMessage::MethodCallMessage; }));
    auto change = QDBusMessage::createSignal(
        path, QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
    change << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(2u));  // light
    // The bus keeps the order of messages from one sender to one receiver, so sending both over
    // this connection delivers the change (2, light) ahead of the answer (1, dark).
    ASSERT_TRUE(portal.send(change));
    const auto dark = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u))));
    ASSERT_TRUE(portal.send(object.heldRead.createReply(dark)));

    EXPECT_TRUE(
        runUntil([&] { return appearance.current().scheme == platform::ColorScheme::light; }));
    QElapsedTimer settle;  // the answer is in by then
    settle.start();
    // The scheme turns light before the older answer has necessarily been handled, so the loop
    // runs on for half a second to give a wrong overwrite the chance to show.
    while (settle.elapsed() < 500) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(appearance.current().scheme, platform::ColorScheme::light)
        << "the older answer overwrote the change";

    // Gives up the portal's name, so that later tests in this process do not find a portal that
    // never answers.
    portal.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    QDBusConnection::disconnectFromBus(name);
}

}  // namespace
}  // namespace wakecup::linux_backend
