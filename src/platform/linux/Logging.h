// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>
#include <QString>

class QDBusError;
class QDBusMessage;

// Diagnostics of the Linux back end for bug reports, off by default. Qt's logging rules switch
// them on, all at once or one category at a time:
//
//   QT_LOGGING_RULES="wakecup.linux.*.debug=true" wakecup
//
// Everything is logged at debug level, so a rule for "debug" is the one that matters.
namespace wakecup::linux_backend {

// wakecup.linux.dbus: failed D-Bus calls, with the error's name and message.
Q_DECLARE_LOGGING_CATEGORY(lcDBus)
// wakecup.linux.settings: the settings file could not be written or set aside.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
// wakecup.linux.lid: the desktops' lid settings and the record of what was changed in them.
Q_DECLARE_LOGGING_CATEGORY(lcLid)
// wakecup.linux.tray: which tray protocol carries the icon, and hosts coming and going.
Q_DECLARE_LOGGING_CATEGORY(lcTray)
// wakecup.linux.updates: why updates are (un)available, each step of a check and install.
Q_DECLARE_LOGGING_CATEGORY(lcUpdates)

// Logs `reply` when it is an error answer to `call`; nothing for a good one.
void logDBusFailure(const QDBusMessage& call, const QDBusMessage& reply);
// Logs a failed call described by `what`.
void logDBusFailure(const QString& what, const QDBusError& error);
// Logs a failed sd-bus call `what` that returned `result` (a negative errno) and the error
// `name` and `message` (either may be null).
void logDBusFailure(const char* what, int result, const char* name, const char* message);

}  // namespace wakecup::linux_backend
