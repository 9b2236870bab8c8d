// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace wakecup::linux_backend {

// One picture as StatusNotifierItem hosts read it: ARGB32 in network byte order.
struct DbusImage {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using DbusImageList = QList<DbusImage>;

// The item's tooltip: icon name, icon pictures, title and body text.
struct DbusToolTip {
    QString iconName;
    DbusImageList images;
    QString title;
    QString text;
};

// A com.canonical.dbusmenu layout node; each child is a DbusMenuLayoutItem in a variant.
struct DbusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<DbusMenuLayoutItem> children;
};

// One entry's properties, as GetGroupProperties and ItemsPropertiesUpdated carry them.
struct DbusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using DbusMenuItemPropertiesList = QList<DbusMenuItemProperties>;

// Property names removed from one entry.
struct DbusMenuRemovedProperties {
    int id = 0;
    QStringList names;
};
using DbusMenuRemovedPropertiesList = QList<DbusMenuRemovedProperties>;

// Makes the types above known to Qt's D-Bus marshalling; safe to call more than once.
void registerDbusTypes();

QDBusArgument& operator<<(QDBusArgument& argument, const DbusImage& image);
const QDBusArgument& operator>>(const QDBusArgument& argument, DbusImage& image);
QDBusArgument& operator<<(QDBusArgument& argument, const DbusToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, DbusToolTip& tip);
QDBusArgument& operator<<(QDBusArgument& argument, const DbusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DbusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DbusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DbusMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DbusMenuRemovedProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DbusMenuRemovedProperties& item);

}  // namespace wakecup::linux_backend

Q_DECLARE_METATYPE(wakecup::linux_backend::DbusImage)
Q_DECLARE_METATYPE(wakecup::linux_backend::DbusToolTip)
Q_DECLARE_METATYPE(wakecup::linux_backend::DbusMenuLayoutItem)
Q_DECLARE_METATYPE(wakecup::linux_backend::DbusMenuItemProperties)
Q_DECLARE_METATYPE(wakecup::linux_backend::DbusMenuRemovedProperties)
