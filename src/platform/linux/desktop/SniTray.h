// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusServiceWatcher>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Menu.h"
#include "platform/linux/desktop/TraySurface.h"

namespace wakecup::linux_backend {

// Watches the session bus for a StatusNotifierItem host for the whole run: a watcher service
// that says a host is registered with it.
class StatusNotifierHostWatch final : public QObject {
    Q_OBJECT
  public:
    explicit StatusNotifierHostWatch(std::function<void()> changed);
    bool hostIsAvailable() const { return available_; }
    // Whether the host was there when the watch first learnt about it, rather than arriving later.
    bool hostWasThereFromTheStart() const { return foundAtFirstAnswer_; }

  public Q_SLOTS:
    // The watcher's signal that a host has registered; D-Bus reaches public slots only.
    void hostRegistered();

  private:
    void ask();
    void set(bool available);

    std::function<void()> changed_;
    QDBusServiceWatcher services_;
    bool available_ = false;
    bool answered_ = false;
    bool foundAtFirstAnswer_ = false;
    unsigned generation_ = 0;
};

// The icon through Qt's tray icon, which speaks StatusNotifierItem. The menu is exported over
// D-Bus (com.canonical.dbusmenu) and rebuilt from the menu data whenever the host is about to
// show it, so the host opens it in place with its own gesture. Hosts report clicks, not presses,
// so there is no press-and-hold here: `Activate` is a press and a release at once.
//
// Create it only while a host is registered: Qt decides once per process whether its tray icons
// speak StatusNotifierItem, at the first one made.
class SniTray final : public QObject, public TraySurface {
  public:
    SniTray(TraySurfaceCallbacks callbacks, const QString& toolTip);
    ~SniTray() override;

    void redraw() override;
    void setToolTip(const QString& text) override;
    void setAccessibleName(const QString& text) override;
    QRect globalGeometry() const override;
    bool isShown() const override;
    bool presentMenu(const platform::Menu& menu) override;

    // The menu as the host reads it.
    QMenu& exportedMenu() { return *menu_; }

  private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void requestMenu();
    void refreshMenuSoon();
    void chosen(QAction* action);

    TraySurfaceCallbacks callbacks_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::optional<platform::Menu> menuData_;
    bool fillingMenu_ = false;
    bool refreshPending_ = false;
};

}  // namespace wakecup::linux_backend
