// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/SniTray.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QIcon>
#include <QPixmap>
#include <QTimer>

#include "platform/linux/Logging.h"
#include "platform/linux/desktop/QtMenu.h"
#include "platform/linux/desktop/TrayIconWidget.h"

namespace wakecup::linux_backend {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

}  // namespace

StatusNotifierHostWatch::StatusNotifierHostWatch(std::function<void()> changed)
    : changed_(std::move(changed)) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    services_.setConnection(bus);
    services_.addWatchedService(kWatcherService);
    services_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    connect(&services_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (owner.isEmpty()) {
                    set(false);
                } else {
                    ask();
                }
            });
    bus.connect(kWatcherService, kWatcherPath, kWatcherService,
                QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    ask();
}

void StatusNotifierHostWatch::hostRegistered() {
    set(true);
}

void StatusNotifierHostWatch::ask() {
    auto message = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("Get"));
    message << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const unsigned generation = ++generation_;
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* call) {
                QDBusPendingReply<QDBusVariant> reply = *call;
                call->deleteLater();
                if (generation != generation_) {
                    return;  // a newer question is on its way
                }
                if (reply.isError()) {
                    logDBusFailure(QStringLiteral("StatusNotifierWatcher host query"),
                                   reply.error());
                }
                set(!reply.isError() && reply.value().variant().toBool());
            });
}

void StatusNotifierHostWatch::set(bool available) {
    if (!answered_) {
        answered_ = true;
        foundAtFirstAnswer_ = available;
    }
    if (!available) {
        ++generation_;  // a late answer about the old watcher must not count
    }
    if (available == available_) {
        return;
    }
    available_ = available;
    qCDebug(lcTray) << (available ? "a StatusNotifierItem host is registered"
                                  : "the StatusNotifierItem host is gone");
    if (changed_) {
        changed_();
    }
}

SniTray::SniTray(TraySurfaceCallbacks callbacks, const QString& toolTip)
    : callbacks_(std::move(callbacks)),
      menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>()) {
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
    // The host asks before it shows the menu: it gets the menu of this moment.
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] { requestMenu(); });
    connect(menu_.get(), &QMenu::triggered, this, [this](QAction* action) { chosen(action); });
    icon_->setContextMenu(menu_.get());
    icon_->setToolTip(toolTip);
    // Everything is in place before the item registers with the host, which happens on show().
    redraw();
    refreshMenuSoon();
    qCDebug(lcTray) << "the icon is shown as a StatusNotifierItem";
}

SniTray::~SniTray() {
    qCDebug(lcTray) << "the StatusNotifierItem is withdrawn";
    icon_.reset();
}

void SniTray::activated(QSystemTrayIcon::ActivationReason reason) {
    // Not inside the host's D-Bus call: the menu that may open runs its own loop.
    QTimer::singleShot(0, this, [this, reason] {
        if (!callbacks_.event) {
            return;
        }
        switch (reason) {
            case QSystemTrayIcon::Trigger:
                callbacks_.event(platform::EventType::leftMouseDown);
                callbacks_.event(platform::EventType::leftMouseUp);
                break;
            case QSystemTrayIcon::Context:
                // A host that asks us to open the menu ourselves.
                callbacks_.event(platform::EventType::rightMouseUp);
                break;
            default:
                break;
        }
    });
}

// Asks for the menu the way a right click does; the menu arrives through presentMenu().
void SniTray::requestMenu() {
    if (!callbacks_.event || fillingMenu_) {
        return;
    }
    fillingMenu_ = true;
    callbacks_.event(platform::EventType::rightMouseUp);
    fillingMenu_ = false;
}

void SniTray::refreshMenuSoon() {
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        requestMenu();
    });
}

bool SniTray::presentMenu(const platform::Menu& menu) {
    if (!fillingMenu_) {
        return false;  // the host asked us to open it: the caller shows it at the pointer
    }
    // The same items keep their D-Bus ids, so a host that read them already stays in step.
    if (!menuData_ || !showsSameMenu(*menuData_, menu)) {
        menuData_ = menu;
        fillQMenu(*menu_, menu);
    }
    return true;
}

void SniTray::chosen(QAction* action) {
    if (menuData_) {
        // A copy: the action may rebuild the menu.
        const platform::Menu menu = *menuData_;
        sendChosenItem(menu, action);
    }
    // What the choice changed shows the next time the host reads the menu.
    refreshMenuSoon();
}

void SniTray::redraw() {
    if (!callbacks_.render) {
        return;
    }
    QIcon icon;
    // The sizes panels ask for: 22 pixels at the usual scale and 44 at twice that.
    for (const int pixels : {22, 44}) {
        QImage image =
            callbacks_.render(QSizeF(), static_cast<double>(pixels) / TrayIconWidget::kSide);
        if (image.isNull()) {
            return;  // nothing to show yet
        }
        image.setDevicePixelRatio(1);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    icon_->setIcon(icon);
    if (!icon_->isVisible()) {
        icon_->show();
    }
}

void SniTray::setToolTip(const QString& text) {
    if (text == icon_->toolTip()) {
        return;
    }
    icon_->setToolTip(text);
    // The state changed: hosts that read the menu before they show it see it as it is now.
    refreshMenuSoon();
}

// The host shows the tooltip as the item's title as well; there is nothing more to set.
void SniTray::setAccessibleName(const QString&) {}

QRect SniTray::globalGeometry() const {
    const QRect geometry = icon_->geometry();
    if (geometry.isValid() && !geometry.isEmpty()) {
        return geometry;
    }
    return {QCursor::pos(), QSize(1, 1)};
}

bool SniTray::isShown() const {
    return icon_->isVisible();
}

}  // namespace wakecup::linux_backend
