// SPDX-License-Identifier: MIT
#include "platform/linux/updates/PackageKitTransaction.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QLocale>
#include <QTimer>
#include <utility>

#include "platform/linux/Logging.h"

namespace wakecup::linux_backend {
namespace {

// Runs one PackageKit method from start to end without blocking. start() asks the daemon for a
// transaction object, created() connects to its signals and sends the hints, and callMethod() then
// makes the real call. The signal slots gather packages, texts and the first error in outcome_
// until onFinished() or fail() leads to finish(), which hands the outcome to the callback once and
// schedules the object's deletion. Timeout, loss of the daemon, refused calls and an early Destroy
// all go through fail(), so each of them still produces an outcome.
constexpr const char* kRootPath = "/org/freedesktop/PackageKit";
constexpr const char* kRootInterface = "org.freedesktop.PackageKit";
constexpr const char* kTransactionInterface = "org.freedesktop.PackageKit.Transaction";
constexpr unsigned kExitSuccess = 1;
constexpr unsigned kExitCancelled = 3;

}  // namespace

// Returns before the daemon has answered. The object deletes itself after finish(), so a caller
// that keeps the pointer must be able to tell when it is gone.
PackageKitTransaction* PackageKitTransaction::start(const QDBusConnection& bus,
                                                    const QString& method,
                                                    const QVariantList& arguments,
                                                    Progress progress, Done done,
                                                    std::chrono::milliseconds limit) {
    // Owned by itself until finish(); Qt's parentless QObject idiom.
    auto* transaction = new PackageKitTransaction(  // NOLINT(cppcoreguidelines-owning-memory)
        bus, method, arguments, std::move(progress), std::move(done));
    // A daemon that never finishes (a Cancel ignored, a hung backend) must not hold the check.
    QTimer::singleShot(limit, transaction, [transaction] {
        // An empty path means CreateTransaction has not been answered, so there is no object to
        // send Cancel to. When there is one, the reply to Cancel is not waited for, as the daemon
        // may be the part that hangs.
        if (!transaction->path_.isEmpty()) {
            transaction->bus_.asyncCall(transaction->transactionCall(QStringLiteral("Cancel"), {}));
        }
        transaction->fail(tr("PackageKit did not finish in time."));
    });
    auto create = QDBusMessage::createMethodCall(kService, kRootPath, kRootInterface,
                                                 QStringLiteral("CreateTransaction"));
    // The watcher is a child of the transaction and the transaction is the connection's context,
    // so a late reply cannot reach a deleted object.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(create), transaction);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, transaction,
                     [transaction](QDBusPendingCallWatcher* call) {
                         // Deleted later, not at once, because this runs inside the watcher's own
                         // signal.
                         call->deleteLater();
                         transaction->created(call);
                     });
    return transaction;
}

PackageKitTransaction::PackageKitTransaction(const QDBusConnection& bus, QString method,
                                             QVariantList arguments, Progress progress, Done done)
    : bus_(bus),
      method_(std::move(method)),
      arguments_(std::move(arguments)),
      progress_(std::move(progress)),
      done_(std::move(done)) {
    // The daemon going away ends the transaction: it would never finish.
    daemonWatcher_ = new QDBusServiceWatcher(QString::fromLatin1(kService), bus_,
                                             QDBusServiceWatcher::WatchForUnregistration, this);
    connect(daemonWatcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { fail(tr("PackageKit stopped during the transaction.")); });
}

// Needs path_, so it is of use only after created() has stored the daemon's answer.
QDBusMessage PackageKitTransaction::transactionCall(const QString& method,
                                                    const QVariantList& arguments) const {
    auto call = QDBusMessage::createMethodCall(kService, path_, kTransactionInterface, method);
    call.setArguments(arguments);
    return call;
}

void PackageKitTransaction::created(QDBusPendingCallWatcher* call) {
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    if (reply.isError()) {
        logDBusFailure(QStringLiteral("PackageKit CreateTransaction"), reply.error());
        fail(reply.error().type() == QDBusError::ServiceUnknown
                 ? tr("PackageKit is not available.")
                 : tr("PackageKit did not start a transaction: %1").arg(reply.error().message()));
        return;
    }
    // From here on cancel() and the time limit go to the daemon instead of only ending things
    // locally.
    path_ = reply.value().path();
    const QString service = QString::fromLatin1(kService);
    const QString interface = QString::fromLatin1(kTransactionInterface);
    // Signals first, then the call that makes them.
    bus_.connect(service, path_, interface, QStringLiteral("Package"), this,
                 SLOT(onPackage(uint, QString, QString)));
    bus_.connect(service, path_, interface, QStringLiteral("ErrorCode"), this,
                 SLOT(onErrorCode(uint, QString)));
    bus_.connect(service, path_, interface, QStringLiteral("Finished"), this,
                 SLOT(onFinished(uint, uint)));
    bus_.connect(service, path_, interface, QStringLiteral("UpdateDetail"), this,
                 SLOT(onUpdateDetail(QDBusMessage)));
    bus_.connect(service, path_, interface, QStringLiteral("Destroy"), this, SLOT(onDestroy()));
    // Progress comes through the standard properties interface on the transaction's path, not
    // through a signal of the transaction interface.
    bus_.connect(service, path_, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("PropertiesChanged"), this,
                 SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));

    // interactive: polkit may ask the person for rights instead of refusing at once.
    const QStringList hints{QStringLiteral("interactive=true"),
                            QStringLiteral("locale=") + QLocale().name() + QStringLiteral(".UTF-8"),
                            QStringLiteral("background=false")};
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(transactionCall(QStringLiteral("SetHints"), {hints})), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // Hints are advice; a daemon that refuses one still runs the transaction.
        if (w->isError()) {
            logDBusFailure(QStringLiteral("PackageKit SetHints"), w->error());
        }
        // Called only once SetHints has been answered, so the hints are in place before the method
        // that may need a password prompt starts.
        callMethod();
    });
}

void PackageKitTransaction::callMethod() {
    // A timeout, a cancel or a vanished daemon may have ended things while the hints were under
    // way; the object lives on until its deferred deletion, and must not start work then.
    if (finished_) {
        return;
    }
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(transactionCall(method_, arguments_)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // Only an error ends the transaction here. A good reply just means the method was
        // accepted; results and the end come as signals.
        if (w->isError()) {
            logDBusFailure(QStringLiteral("PackageKit ") + method_, w->error());
            fail(w->error().type() == QDBusError::AccessDenied
                     ? tr("Not allowed: %1").arg(w->error().message())
                     : w->error().message());
        }
    });
}

void PackageKitTransaction::cancel() {
    if (finished_ || path_.isEmpty()) {
        // With no transaction object yet, the end is local, and the done callback runs before
        // cancel() returns. Callers must have their own state ready first. After the end this does
        // nothing visible, because finish() returns early.
        fail(tr("Cancelled."));
        return;
    }
    // Only a request: the callback waits for Finished, which reports exit code 3 when the daemon
    // complied, or for the time limit.
    bus_.asyncCall(transactionCall(QStringLiteral("Cancel"), {}));
}

void PackageKitTransaction::onPackage(uint info, const QString& id, const QString& summary) {
    outcome_.packages.push_back({info, id, summary});
}

void PackageKitTransaction::onErrorCode(uint code, const QString& details) {
    Q_UNUSED(code);
    // The first error is the cause; later ones follow from it.
    if (!outcome_.error) {
        outcome_.error = details.trimmed();
    }
}

void PackageKitTransaction::onUpdateDetail(const QDBusMessage& signal) {
    const QVariantList arguments = signal.arguments();
    // Index 8, the changelog, is the highest one read, so nine arguments are the least that will
    // do; a shorter signal is dropped.
    if (arguments.size() < 9) {
        return;
    }
    const QString id = arguments[0].toString();
    // At most 65536 + 1 characters are kept. A stored length of 65537 thus tells the reader that
    // the text was cut, while one of exactly 65536 is complete.
    outcome_.updateText.insert(id, arguments[7].toString().left(kTextLimit + 1));
    outcome_.changelog.insert(id, arguments[8].toString().left(kTextLimit + 1));
}

void PackageKitTransaction::onPropertiesChanged(const QString&, const QVariantMap& changed,
                                                const QStringList&) {
    // The map holds only the properties that changed, so Percentage is often missing.
    const auto percentage = changed.find(QStringLiteral("Percentage"));
    if (percentage != changed.end() && progress_) {
        progress_(percentage->toUInt());
    }
}

void PackageKitTransaction::onFinished(uint exit, uint) {
    // An error from ErrorCode says more than the exit code and is kept. Without one, exit code 3
    // becomes "Cancelled." and any other failure names its number.
    if (exit != kExitSuccess && !outcome_.error) {
        outcome_.error =
            exit == kExitCancelled
                ? tr("Cancelled.")
                : tr("PackageKit ended the transaction unsuccessfully (exit code %1).").arg(exit);
    }
    // The exit code has the last word: an error reported on the way to a successful end does not
    // make the outcome a failure.
    if (exit == kExitSuccess) {
        outcome_.error.reset();
    }
    finish();
}

void PackageKitTransaction::onDestroy() {
    // After Finished this signal is expected and ignored; without it no result can follow any
    // more.
    if (!finished_) {
        fail(tr("PackageKit ended the transaction without a result."));
    }
}

// Keeps an error that is already there, so when the time limit strikes after an ErrorCode, the
// daemon's reason is the one reported.
void PackageKitTransaction::fail(const QString& message) {
    if (!outcome_.error) {
        outcome_.error = message;
    }
    finish();
}

void PackageKitTransaction::finish() {
    // Several endings can arrive for one transaction, such as a timeout followed by Finished; only
    // the first gets through.
    if (finished_) {
        return;
    }
    finished_ = true;
    // The callback and the outcome move into locals and the flag is set beforehand, so the
    // callback may call cancel() or start another transaction without being run twice, and nothing
    // after it relies on the members.
    auto done = std::move(done_);
    const PackageKitOutcome outcome = std::move(outcome_);
    deleteLater();
    if (done) {
        done(outcome);
    }
}

}  // namespace wakecup::linux_backend
