// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/PanelSettingsWatch.h"

#include <QDBusConnection>
#include <utility>

namespace wakecup::linux_backend {

namespace {

// Where the panels and the themes they are drawn in keep their settings.
const QString kDconfPaths[] = {
    QStringLiteral("/org/mate/panel/"),
    QStringLiteral("/org/mate/desktop/interface/"),
    QStringLiteral("/org/gnome/desktop/interface/"),
};

}  // namespace

PanelSettingsWatch::PanelSettingsWatch(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // The slot's argument type must be known by name before the signal can be matched to it.
    qRegisterMetaType<QDBusVariant>("QDBusVariant");
    bus.connect(QString(), QStringLiteral("/org/xfce/Xfconf"), QStringLiteral("org.xfce.Xfconf"),
                QStringLiteral("PropertyChanged"), this,
                SLOT(xfconfPropertyChanged(QString, QString, QDBusVariant)));
    // dconf's writer announces on the path of the database it wrote, "user" for a session's.
    bus.connect(QString(), QStringLiteral("/ca/desrt/dconf/Writer/user"),
                QStringLiteral("ca.desrt.dconf.Writer"), QStringLiteral("Notify"), this,
                SLOT(dconfNotified(QString, QStringList, QString)));
}

bool PanelSettingsWatch::xfconfChangeMatters(const QString& channel, const QString& property) {
    if (channel == QStringLiteral("xfce4-panel")) {
        return property.startsWith(QStringLiteral("/panels"));
    }
    // The theme the panel is drawn in.
    return channel == QStringLiteral("xsettings") &&
           property.startsWith(QStringLiteral("/Net/ThemeName"));
}

bool PanelSettingsWatch::dconfChangeMatters(const QString& prefix, const QStringList& changes) {
    // A write names a common prefix and the keys below it (an empty key: the prefix itself).
    const QStringList keys = changes.isEmpty() ? QStringList{QString()} : changes;
    for (const auto& key : keys) {
        const QString path = prefix + key;
        for (const auto& watched : kDconfPaths) {
            // A reset of a whole folder above the panel's settings counts as well.
            if (path.startsWith(watched) ||
                (path.endsWith(QLatin1Char('/')) && watched.startsWith(path))) {
                return true;
            }
        }
    }
    return false;
}

void PanelSettingsWatch::xfconfPropertyChanged(const QString& channel, const QString& property,
                                               const QDBusVariant&) {
    if (changed_ && xfconfChangeMatters(channel, property)) {
        changed_();
    }
}

void PanelSettingsWatch::dconfNotified(const QString& prefix, const QStringList& changes,
                                       const QString&) {
    if (changed_ && dconfChangeMatters(prefix, changes)) {
        changed_();
    }
}

}  // namespace wakecup::linux_backend
