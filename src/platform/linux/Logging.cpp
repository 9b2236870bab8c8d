// SPDX-License-Identifier: MIT
#include "platform/linux/Logging.h"

#include <QDBusError>
#include <QDBusMessage>
#include <cstring>

namespace wakecup::linux_backend {

// Info and above stay on as for any category; the back end logs only at debug level, which is
// what these defaults leave off.
Q_LOGGING_CATEGORY(lcDBus, "wakecup.linux.dbus", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "wakecup.linux.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLid, "wakecup.linux.lid", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTray, "wakecup.linux.tray", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdates, "wakecup.linux.updates", QtInfoMsg)

void logDBusFailure(const QDBusMessage& call, const QDBusMessage& reply) {
    // Leaves before the message is put together, both for replies that are not errors and while
    // debug output is off.
    if (reply.type() != QDBusMessage::ErrorMessage || !lcDBus().isDebugEnabled()) {
        return;
    }
    qCDebug(lcDBus).noquote() << call.service() + QLatin1Char(' ') + call.path() +
                                     QLatin1Char(' ') + call.interface() + QLatin1Char('.') +
                                     call.member() + QStringLiteral(": ") + reply.errorName() +
                                     QStringLiteral(": ") + reply.errorMessage();
}

// Needs no check of its own: qCDebug evaluates the streamed text only when the category has debug
// enabled.
void logDBusFailure(const QString& what, const QDBusError& error) {
    qCDebug(lcDBus).noquote() << what + QStringLiteral(": ") + error.name() + QStringLiteral(": ") +
                                     error.message();
}

// The text is built before qCDebug tests the category, so this overload does its string work even
// when nothing is logged.
void logDBusFailure(const char* what, int result, const char* name, const char* message) {
    QString text = QString::fromUtf8(what) + QStringLiteral(": ");
    // Without an error name the errno text stands in: a result of -13 becomes strerror(13),
    // "Permission denied" in the C locale. The sign is flipped because strerror expects a positive
    // number.
    text += name != nullptr ? QString::fromUtf8(name) : QString::fromUtf8(std::strerror(-result));
    // A message is appended only after a name; one that comes without a name is dropped.
    if (name != nullptr && message != nullptr) {
        text += QStringLiteral(": ") + QString::fromUtf8(message);
    }
    qCDebug(lcDBus).noquote() << text;
}

}  // namespace wakecup::linux_backend
