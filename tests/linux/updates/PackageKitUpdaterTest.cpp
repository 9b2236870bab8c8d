// SPDX-License-Identifier: MIT
#include "platform/linux/updates/PackageKitUpdater.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/updates/QtUpdatePrompts.h"
#include "support/PrivateBus.h"

namespace wakecup::linux_backend {
namespace {

using testing::PrivateBus;
using testing::runUntil;

// Drives PackageKitUpdater through whole update checks against a scripted PackageKit on a private
// bus, so no real package is changed. A Script holds one piece of Python per transaction method,
// and startPackageKit() turns it into a mock daemon that creates a new object for every
// transaction. The updater reports through its prompts; RecordingPrompts writes them as text lines
// into `record`, which most tests compare. A test that needs the daemon has to start it before
// makeUpdater(), because the updater settles during start() whether it can check at all.
const QString kPackageKit = QStringLiteral("org.freedesktop.PackageKit");
const QString kRoot = QStringLiteral("/org/freedesktop/PackageKit");
// A program the package database knows on any machine with dpkg: dpkg-query, owned by "dpkg".
const QString kOwnedProgram = QStringLiteral("/usr/bin/dpkg-query");

// What the person would have seen, one line per prompt; answers as configured.
class RecordingPrompts final : public UpdatePrompts {
  public:
    explicit RecordingPrompts(std::vector<std::string>& record, bool install)
        : record_(record), install_(install) {}

    // Keeps the cancel callback so that a test can call it later, as a person pressing the button
    // would. Until this prompt has been shown, cancel_ is empty.
    void checking(std::function<void()> cancel) override {
        record_.emplace_back("checking");
        cancel_ = std::move(cancel);
    }
    void upToDate(const QString& package, const QString& version) override {
        add("up to date", {package, version});
    }
    void available(const QString& package, const QString& installed, const QString& version,
                   const QString& notes, std::function<void(bool)> answer) override {
        add("available", {package, installed, version, notes});
        // Answers before available() has returned, so the updater must cope with its callback
        // running inside its own call.
        answer(install_);
    }
    void installing(const QString&, const QString& version, unsigned percentage) override {
        add("installing", {version, QString::number(percentage)});
    }
    void installed(const QString& package, const QString& version,
                   std::function<void(bool)> answer) override {
        add("installed", {package, version});
        // Always agrees to the restart, which shows up as a count in the fixture's `restarts`.
        answer(true);
    }
    void failed(const QString& what, const QString& details) override {
        add("failed", {what, details});
    }

    std::function<void()> cancel_;

  private:
    // Joins the values behind the kind of prompt: "up to date" with dpkg and 1.21 becomes "up to
    // date: dpkg | 1.21".
    void add(const char* kind, const QStringList& values) {
        record_.push_back(std::string(kind) + ": " +
                          values.join(QStringLiteral(" | ")).toStdString());
    }
    // Belongs to the fixture, so the lines remain readable after the updater has destroyed its
    // prompts.
    std::vector<std::string>& record_;
    bool install_;
};

// Python for a dbusmock method that emits transaction signals, then finishes with `exitCode`.
QString emitting(const QStringList& signalCalls, int exitCode) {
    QString code;
    for (const auto& call : signalCalls) {
        // Each call has to be a Python statement on its own line.
        code += call + QLatin1Char('\n');
    }
    // The transaction ends for the updater only with Finished. These tests use 1 for success and 2
    // for failure; with 0 the signal is left out and the transaction stays open.
    if (exitCode > 0) {
        code += QStringLiteral(
                    "self.EmitSignal('org.freedesktop.PackageKit.Transaction', 'Finished', 'uu', "
                    "[%1, 7])\n")
                    .arg(exitCode);
    }
    return code;
}

// A package id has four parts split by semicolons: name, version, architecture and origin, as in
// "dpkg;1.22;amd64;stable". The updater's version texts come from the second part.
QString package(int info, const QString& id) {
    return QStringLiteral(
               "self.EmitSignal('org.freedesktop.PackageKit.Transaction', 'Package', 'uss', "
               "[%1, '%2', 'summary'])")
        .arg(info)
        .arg(id);
}

// The text lands between single quotes in Python code, so it must not contain a single quote or a
// backslash.
QString errorCode(const QString& details) {
    return QStringLiteral(
               "self.EmitSignal('org.freedesktop.PackageKit.Transaction', 'ErrorCode', 'us', "
               "[5, '%1'])")
        .arg(details);
}

// Progress travels as a change of the Percentage property, not as a signal of the transaction
// interface, so the updater has to listen to the standard Properties interface too.
QString percentage(int value) {
    return QStringLiteral(
               "self.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', "
               "'sa{sv}as', ['org.freedesktop.PackageKit.Transaction', "
               "{'Percentage': dbus.UInt32(%1, variant_level=1)}, []])")
        .arg(value);
}

// The doubled backslash leaves \n as two characters in the Python code; it becomes a line break
// only when the mock runs that code.
const QString kUpdateDetail = QStringLiteral(
    "self.EmitSignal('org.freedesktop.PackageKit.Transaction', 'UpdateDetail', "
    "'sasasasasasussuss', ['dpkg;1.22;amd64;stable', [], [], [], [], [], 0, '', "
    "'dpkg (1.22) unstable\\n  * Fixes the thing.', 1, '', ''])");

// What each transaction method of the scripted PackageKit does.
struct Script {
    QString refresh = emitting({}, 1);
    QString resolve = emitting({package(1, QStringLiteral("dpkg;1.21;amd64;installed"))}, 1);
    // No package is listed by default, so an unchanged Script leads to "up to date". The two
    // methods below matter only once a test lists an update here.
    QString getUpdates = emitting({}, 1);
    QString updateDetail = emitting({kUpdateDetail}, 1);
    QString updatePackages = emitting({percentage(40), percentage(90)}, 1);
};

class PackageKitUpdaterTest : public ::testing::Test {
  protected:
    // Starts a scripted PackageKit: each CreateTransaction makes /tN with the script's methods.
    void startPackageKit(const Script& script) {
        // Fails when a mock of that name cannot be started, so a test that swaps scripts has to
        // kill the old one first.
        ASSERT_TRUE(bus.startGenericMock(kPackageKit, kRoot, kPackageKit));
        // Raw triple quotes let the script keep its own single quotes, line breaks and backslashes
        // while it is nested inside the code of CreateTransaction. A script must not contain three
        // single quotes in a row.
        auto quoted = [](const QString& code) {
            return QStringLiteral("r'''") + code + QStringLiteral("'''");
        };
        // All five scripts go into one arg() call, which replaces the markers in a single pass; a
        // percent sign inside one script cannot be taken for the marker of the next.
        const QString methods =
            QStringLiteral(
                "[('SetHints', 'as', '', ''), ('Cancel', '', '', ''), "
                "('RefreshCache', 'b', '', %1), ('Resolve', 'tas', '', %2), "
                "('GetUpdates', 't', '', %3), ('GetUpdateDetail', 'as', '', %4), "
                "('UpdatePackages', 'tas', '', %5)]")
                .arg(quoted(script.refresh), quoted(script.resolve), quoted(script.getUpdates),
                     quoted(script.updateDetail), quoted(script.updatePackages));
        // The counter lives on the mock object and starts from 0 when absent, so the first
        // transaction after a daemon start is /t1, the second /t2. Tests rely on these paths to
        // look up calls.
        ASSERT_TRUE(bus.addMethod(
            kPackageKit, kRoot, kPackageKit, QStringLiteral("CreateTransaction"), QString(),
            QStringLiteral("o"),
            QStringLiteral("self.n = getattr(self, 'n', 0) + 1\n"
                           "path = '/t%d' % self.n\n"
                           "self.AddObject(path, 'org.freedesktop.PackageKit.Transaction', {}, ") +
                methods + QStringLiteral(")\nret = dbus.ObjectPath(path)")));
    }

    // An updater for `program`, started, once it has settled on whether it can check.
    std::unique_ptr<PackageKitUpdater> makeUpdater(
        const QString& program, bool install = true,
        PackageKitUpdater::TimeLimits limits = PackageKitUpdater::TimeLimits{}) {
        auto prompts = std::make_unique<RecordingPrompts>(record, install);
        // The updater takes ownership of the prompts, so this pointer is valid only as long as the
        // updater made here.
        prompts_ = prompts.get();
        return started(std::make_unique<PackageKitUpdater>(
            bus.connection(), program, std::move(prompts), [this] { ++restarts; }, limits));
    }
    static std::unique_ptr<PackageKitUpdater> started(std::unique_ptr<PackageKitUpdater> updater) {
        bool known = false;
        // Connected before start(), so that the signal is not missed even if it is emitted during
        // that call.
        QObject::connect(updater.get(), &PackageKitUpdater::availabilityKnown, updater.get(),
                         [&known] { known = true; });
        updater->start();
        EXPECT_TRUE(runUntil([&] { return known; }));
        return updater;
    }

    // Checks and waits until the updater can check again (the flow has ended).
    void checkAndSettle(PackageKitUpdater& updater) {
        updater.checkForUpdates();
        // Holds right after the call because the event loop has not run since, so no reply can
        // have ended the check yet.
        EXPECT_FALSE(updater.canCheckForUpdates()) << "a second check while one runs";
        EXPECT_TRUE(runUntil([&] { return updater.canCheckForUpdates(); }));
    }

    // One bus per test, so no scripted daemon is left over for the next one. It is declared first
    // and thus destroyed last among these members.
    PrivateBus bus;
    std::vector<std::string> record;
    RecordingPrompts* prompts_ = nullptr;
    int restarts = 0;
};

TEST(PackageKitOwner, ReadsTheOwningPackageFromDpkgQuery) {
    const QString program = QStringLiteral("/usr/bin/wakecup");
    // The cases cover what dpkg-query may print: an architecture suffix is cut off, diversion
    // lines are skipped, and the first of several owners wins. The path must match to its end, so
    // wakecup-helper does not count as wakecup.
    const struct {
        const char* output;
        const char* owner;
    } cases[] = {
        {"wakecup: /usr/bin/wakecup\n", "wakecup"},
        {"wakecup:amd64: /usr/bin/wakecup\n", "wakecup"},
        {"diversion by other from: /usr/bin/wakecup\ndiversion by other to: /usr/bin/wakecup.real\n"
         "wakecup: /usr/bin/wakecup\n",
         "wakecup"},
        {"wakecup, wakecup-extra: /usr/bin/wakecup\n", "wakecup"},
        {"other: /usr/bin/wakecup-helper\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PackageKitUpdater::ownerInDpkgQueryOutput(QString::fromUtf8(c.output), program),
                  QString::fromUtf8(c.owner))
            << c.output;
    }
}

TEST_F(PackageKitUpdaterTest, UsableOnlyForAPackagedProgramWithPackageKitPresent) {
    ASSERT_TRUE(bus.isRunning());
    // No PackageKit on the bus.
    EXPECT_FALSE(makeUpdater(kOwnedProgram)->canCheckForUpdates());
    startPackageKit({});
    // With the daemon present, a program that no package owns is still not updatable. Each line
    // uses a new updater because availability is settled once at the start.
    EXPECT_FALSE(makeUpdater(QStringLiteral("/nonexistent/wakecup"))->canCheckForUpdates());
    EXPECT_TRUE(makeUpdater(kOwnedProgram)->canCheckForUpdates());
}

TEST_F(PackageKitUpdaterTest, SaysUpToDateWithTheInstalledVersion) {
    startPackageKit({});
    auto updater = makeUpdater(kOwnedProgram);
    checkAndSettle(*updater);
    EXPECT_EQ(record, (std::vector<std::string>{"checking", "up to date: dpkg | 1.21"}));
}

TEST_F(PackageKitUpdaterTest, OffersTheUpdateWithItsChangelogAndInstallsItTrustedOnly) {
    Script script;
    // Another package comes first in the list, so the updater has to pick its own by name and
    // cannot just take the first entry.
    script.getUpdates = emitting({package(2, QStringLiteral("other;2.0;amd64;stable")),
                                  package(2, QStringLiteral("dpkg;1.22;amd64;stable"))},
                                 1);
    startPackageKit(script);
    auto updater = makeUpdater(kOwnedProgram);
    checkAndSettle(*updater);
    // The first "installing" line appears before the daemon has reported anything and carries 101,
    // PackageKit's value for unknown progress; 40 and 90 then come from the script.
    EXPECT_EQ(record,
              (std::vector<std::string>{
                  "checking",
                  "available: dpkg | 1.21 | 1.22 | dpkg (1.22) unstable\n  * Fixes the thing.",
                  "installing: 1.22 | 101", "installing: 1.22 | 40", "installing: 1.22 | 90",
                  "installed: dpkg | 1.22"}));
    EXPECT_EQ(restarts, 1);
    // Only packages from signed, trusted sources: flag ONLY_TRUSTED (1 << 1).
    const auto calls =
        bus.methodCalls(kPackageKit, QStringLiteral("/t5"), QStringLiteral("UpdatePackages"));
    // Every step takes a transaction of its own: the refresh is /t1, the three queries follow, and
    // the install is the fifth, /t5.
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0][0].toULongLong(), 2U);
    EXPECT_EQ(calls[0][1].toStringList(), QStringList{QStringLiteral("dpkg;1.22;amd64;stable")});
}

TEST_F(PackageKitUpdaterTest, ReportsPackageKitErrorsInItsOwnWords) {
    const QString noKey =
        QStringLiteral("The repository is not signed: NO_PUBKEY 5CBA52C37E4F73FE");
    // Shared by cases that have to get past the check and fail only while installing.
    const QString update = emitting({package(2, QStringLiteral("dpkg;1.22;amd64;stable"))}, 1);
    // Each case replaces only the methods it names; the others keep the defaults of Script, so the
    // flow runs normally up to the step that fails. Without an ErrorCode signal the message is
    // built from the exit code.
    const struct {
        const char* name;
        Script script;
        std::string last;
    } cases[] = {
        {"refresh fails",
         {.refresh = emitting({errorCode(noKey)}, 2)},
         "failed: Could not check for updates. | " + noKey.toStdString()},
        {"failure without a message",
         {.refresh = emitting({}, 2)},
         "failed: Could not check for updates. | PackageKit ended the transaction unsuccessfully "
         "(exit code 2)."},
        {"package not installed any more",
         {.resolve = emitting({}, 1)},
         "failed: Could not check for updates. | The package dpkg is no longer installed."},
        {"install fails",
         {.getUpdates = update,
          .updatePackages = emitting({percentage(10), errorCode(QStringLiteral("dpkg broke"))}, 2)},
         "failed: Could not install dpkg 1.22. | dpkg broke"},
        {"method refused",
         {.refresh =
              QStringLiteral("raise dbus.exceptions.DBusException('not allowed', "
                             "name='org.freedesktop.PackageKit.Transaction.NotAuthorized')")},
         "failed: Could not check for updates. | not allowed"},
    };
    startPackageKit({});  // replaced per case below
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // killMock() must find a running daemon, which is why one is started before the loop.
        ASSERT_TRUE(bus.killMock(kPackageKit));
        startPackageKit(c.script);
        record.clear();
        auto updater = makeUpdater(kOwnedProgram);
        checkAndSettle(*updater);
        ASSERT_FALSE(record.empty());
        // Only the last line is compared, because the lines before it differ: a failed install is
        // preceded by the offer and by progress.
        EXPECT_EQ(record.back(), c.last);
        EXPECT_EQ(restarts, 0);
    }
}

TEST_F(PackageKitUpdaterTest, PackageKitStoppingMidTransactionEndsTheCheck) {
    // An empty script makes RefreshCache return normally without ever sending Finished.
    startPackageKit({.refresh = QString()});  // never finishes
    auto updater = makeUpdater(kOwnedProgram);
    updater->checkForUpdates();
    // Waits until the call has reached the daemon. Killed any earlier, the daemon would be missing
    // before the transaction began, which is a different failure.
    ASSERT_TRUE(runUntil([&] {
        return !bus.methodCalls(kPackageKit, QStringLiteral("/t1"), QStringLiteral("RefreshCache"))
                    .empty();
    }));
    ASSERT_TRUE(bus.killMock(kPackageKit));
    EXPECT_TRUE(runUntil([&] { return !record.empty() && record.back().starts_with("failed"); }));
    EXPECT_EQ(record.back(),
              "failed: Could not check for updates. | PackageKit stopped during the transaction.");
}

// A daemon that ignores Cancel or hangs in a transaction: past the limit the check ends with a
// plain message, and a new check can be started.
TEST_F(PackageKitUpdaterTest, ATransactionThatNeverFinishesEndsAtItsTimeLimit) {
    const QString update = emitting({package(2, QStringLiteral("dpkg;1.22;amd64;stable"))}, 1);
    // The second case sends progress once and then falls silent, so having heard from the daemon
    // must not lift the limit.
    const struct {
        const char* name;
        Script script;
        std::string last;
    } cases[] = {
        {"a refresh that never finishes",
         {.refresh = QString()},
         "failed: Could not check for updates. | PackageKit did not finish in time."},
        {"an install that hangs",
         {.getUpdates = update, .updatePackages = percentage(10)},
         "failed: Could not install dpkg 1.22. | PackageKit did not finish in time."},
    };
    startPackageKit({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(bus.killMock(kPackageKit));
        startPackageKit(c.script);
        record.clear();
        // Limits well under a second keep the test short.
        auto updater = makeUpdater(
            kOwnedProgram, true, {std::chrono::milliseconds(300), std::chrono::milliseconds(600)});
        checkAndSettle(*updater);
        ASSERT_FALSE(record.empty());
        EXPECT_EQ(record.back(), c.last);
        EXPECT_EQ(restarts, 0);
    }
}

// A 20 MiB changelog on one line, shown in the real message box: offered in part with a note,
// while the event loop keeps running (a tray answering `status` runs on it).
TEST_F(PackageKitUpdaterTest, AHugeChangelogIsOfferedInPartWithoutHoldingTheEventLoop) {
    Script script;
    script.getUpdates = emitting({package(2, QStringLiteral("dpkg;1.22;amd64;stable"))}, 1);
    // The mock builds the text itself when the method runs: 20 << 20 is 20,971,520 characters,
    // while the script sent to it stays small.
    script.updateDetail = emitting(
        {QStringLiteral("self.EmitSignal('org.freedesktop.PackageKit.Transaction', "
                        "'UpdateDetail', 'sasasasasasussuss', ['dpkg;1.22;amd64;stable', [], [], "
                        "[], [], [], 0, '', 'dpkg (1.22) ' + 'x' * (20 << 20), 1, '', ''])")},
        1);
    startPackageKit(script);
    // The real prompts are used here and not the recording ones, because laying out the text in a
    // message box is part of what may hold the loop.
    auto prompts = std::make_unique<QtUpdatePrompts>();
    QtUpdatePrompts* shown = prompts.get();
    auto updater = started(std::make_unique<PackageKitUpdater>(
        bus.connection(), kOwnedProgram, std::move(prompts), [this] { ++restarts; }));

    // The ticker should fire every 20 ms, and restart() returns the time since the previous tick.
    // When something blocks the loop the next tick comes late: a block of 3 seconds gives a gap of
    // about 3000, over the limit of 2000 below.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    ticker.start(20);
    updater->checkForUpdates();
    // The cast gives null for any other kind of prompt, so this waits for the message box itself.
    // The long timeout leaves room for 20 MiB to cross the bus.
    ASSERT_TRUE(runUntil([&] { return qobject_cast<QMessageBox*>(shown->current()) != nullptr; },
                         std::chrono::seconds(60)));
    auto* box = qobject_cast<QMessageBox*>(shown->current());
    // Shown and laid out in the loop's next turns.
    QElapsedTimer open;
    open.start();
    // The result is ignored on purpose: this only keeps the loop turning for half a second, so
    // that time spent showing the box counts towards longestGap.
    runUntil([&] { return open.elapsed() > 500; });
    EXPECT_LT(longestGap, 2000) << "the event loop was held for " << longestGap << " ms";
    EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("dpkg (1.22) xxx")));
    EXPECT_LT(box->informativeText().size(), 4000);
    // The 200 extra characters leave room for the closing note that follows the shortened text.
    EXPECT_LT(box->detailedText().size(), PackageKitTransaction::kTextLimit + 200);
    EXPECT_TRUE(box->detailedText().endsWith(
        QStringLiteral("(The changelog is longer; this is its beginning.)")));
    // Closing the box counts as declining the update, so the flow ends without an install and a
    // new check becomes possible.
    box->reject();
    EXPECT_TRUE(runUntil([&] { return updater->canCheckForUpdates(); }));
}

TEST_F(PackageKitUpdaterTest, CancellingTheCheckShowsNoError) {
    startPackageKit({.refresh = QString()});
    auto updater = makeUpdater(kOwnedProgram);
    updater->checkForUpdates();
    // Cancelling makes sense only once the transaction runs, so wait until the daemon has received
    // the refresh.
    ASSERT_TRUE(runUntil([&] {
        return !bus.methodCalls(kPackageKit, QStringLiteral("/t1"), QStringLiteral("RefreshCache"))
                    .empty();
    }));
    // The mock's Cancel does nothing by itself, so the test has to send the Finished signal that a
    // real daemon would.
    prompts_->cancel_();
    // PackageKit answers Cancel by finishing the transaction as cancelled.
    bus.call(kPackageKit, QStringLiteral("/t1"), QStringLiteral("org.freedesktop.DBus.Mock"),
             QStringLiteral("EmitSignal"),
             {QStringLiteral("org.freedesktop.PackageKit.Transaction"), QStringLiteral("Finished"),
              QStringLiteral("uu"), QVariantList{3U, 0U}});
    EXPECT_TRUE(runUntil([&] { return updater->canCheckForUpdates(); }));
    // No "failed" line may follow: exit code 3, cancelled, ends the flow silently, unlike the 2
    // used for failures above.
    EXPECT_EQ(record, std::vector<std::string>{"checking"});
}

}  // namespace
}  // namespace wakecup::linux_backend
