// SPDX-License-Identifier: MIT
#include "app/control/IconColourInterface.h"

#include <utility>

namespace wakecup::linux_backend {

// Exposes the shared icon colour setting over D-Bus: attach builds the object and registers its
// path, the property reads the setting's current value as a name, and the slot turns a name back
// into a value and stores it.
IconColourInterface::IconColourInterface(QDBusConnection bus,
                                         std::shared_ptr<IconColourSetting> setting)
    : bus_(std::move(bus)), setting_(std::move(setting)) {}

std::unique_ptr<IconColourInterface> IconColourInterface::attach(
    QDBusConnection bus, std::shared_ptr<IconColourSetting> setting) {
    std::unique_ptr<IconColourInterface> interface(
        new IconColourInterface(bus, std::move(setting)));
    // Slots and properties are both exported, so the one object serves reads and changes.
    if (!bus.registerObject(
            QString::fromLatin1(kObjectPath), interface.get(),
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)) {
        return nullptr;
    }
    return interface;
}

IconColourInterface::~IconColourInterface() {
    bus_.unregisterObject(QString::fromLatin1(kObjectPath));
}

QString IconColourInterface::iconColour() const {
    return QString::fromLatin1(iconColourName(setting_->value()));
}

QString IconColourInterface::SetIconColour(const QString& colour) {
    const auto chosen = iconColourFromName(colour.toStdString());
    // An unknown name leaves the setting untouched; the error is the reply.
    if (!chosen) {
        sendErrorReply(
            QStringLiteral("io.github.wakecup.Error.InvalidArgument"),
            QStringLiteral("\"%1\" is not an icon colour (automatic, light or dark)").arg(colour));
        return {};
    }
    setting_->set(*chosen);
    // Read back from the setting, not echoed from the argument.
    return iconColour();
}

}  // namespace wakecup::linux_backend
