// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/DbusTypes.h"

#include <QDBusMetaType>
#include <QDBusVariant>

namespace wakecup::linux_backend {

// Teaches Qt's D-Bus layer to write and read the tray and menu structures. The static initialiser
// runs the registrations once, also when several threads make the first call together, and has to
// run before one of these types is put into a message. The operators come in pairs that must name
// the same fields in the same order, since the order written is the D-Bus signature. Layout nodes
// go through their own operators again for children, so a tree of any depth uses the same code.
void registerDbusTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<DbusImage>();
        qDBusRegisterMetaType<DbusImageList>();
        qDBusRegisterMetaType<DbusToolTip>();
        qDBusRegisterMetaType<DbusMenuLayoutItem>();
        qDBusRegisterMetaType<DbusMenuItemProperties>();
        qDBusRegisterMetaType<DbusMenuItemPropertiesList>();
        qDBusRegisterMetaType<DbusMenuRemovedProperties>();
        qDBusRegisterMetaType<DbusMenuRemovedPropertiesList>();
        return true;
    }();
    (void)registered;
}

// Gives the signature (iiay): width, height, then the raw bytes.
QDBusArgument& operator<<(QDBusArgument& argument, const DbusImage& image) {
    argument.beginStructure();
    argument << image.width << image.height << image.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DbusImage& image) {
    argument.beginStructure();
    argument >> image.width >> image.height >> image.pixels;
    argument.endStructure();
    return argument;  // NOLINT(bugprone-return-const-ref-from-parameter): the stream, as Qt asks
}

// Gives (sa(iiay)ss); the pictures in the middle use the DbusImage operator.
QDBusArgument& operator<<(QDBusArgument& argument, const DbusToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.images << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DbusToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.images >> tip.title >> tip.text;
    argument.endStructure();
    return argument;  // NOLINT(bugprone-return-const-ref-from-parameter): the stream, as Qt asks
}

// Gives (ia{sv}av). D-Bus signatures cannot refer to themselves, so children travel as variants,
// whose content carries its own signature.
QDBusArgument& operator<<(QDBusArgument& argument, const DbusMenuLayoutItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is stated up front so that a node without children still writes a correctly
    // typed empty array.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const auto& child : item.children) {
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DbusMenuLayoutItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    // The target may hold children from an earlier use, and the loop below appends.
    item.children.clear();
    argument.beginArray();
    // Here atEnd() refers to the array just opened, not to the whole message.
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        DbusMenuLayoutItem childItem;
        // A structure inside a variant arrives still encoded as a QDBusArgument, so it is decoded
        // by calling this operator again.
        child.variant().value<QDBusArgument>() >> childItem;
        item.children.push_back(childItem);
    }
    argument.endArray();
    argument.endStructure();
    return argument;  // NOLINT(bugprone-return-const-ref-from-parameter): the stream, as Qt asks
}

// Gives (ia{sv}), a layout node without its children.
QDBusArgument& operator<<(QDBusArgument& argument, const DbusMenuItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DbusMenuItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;  // NOLINT(bugprone-return-const-ref-from-parameter): the stream, as Qt asks
}

// Gives (ias), the second list's element in ItemsPropertiesUpdated.
QDBusArgument& operator<<(QDBusArgument& argument, const DbusMenuRemovedProperties& item) {
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DbusMenuRemovedProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;  // NOLINT(bugprone-return-const-ref-from-parameter): the stream, as Qt asks
}

}  // namespace wakecup::linux_backend
