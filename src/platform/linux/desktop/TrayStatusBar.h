// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "platform/AliveToken.h"
#include "platform/HostedView.h"
#include "platform/StatusBar.h"
#include "platform/linux/desktop/DesktopAppearance.h"
#include "platform/linux/desktop/IconColour.h"
#include "platform/linux/desktop/TrayHostChoice.h"
#include "platform/linux/desktop/TraySurface.h"
#include "platform/linux/icon/DrawListPainter.h"

namespace wakecup::linux_backend {

class SniTray;
class StatusNotifierHostWatch;
class XEmbedTray;

// What to tell a person whose desktop shows no tray icons: a title short enough for any
// notification, the detail in the body.
inline constexpr const char* kNoTrayTitle = "No system tray found";
inline constexpr const char* kNoTrayAdvice =
    "wakecup keeps running and its cup appears as soon as the desktop shows tray icons. On GNOME, "
    "install the package gnome-shell-extension-appindicator and turn its extension on in "
    "Extensions, then log out and back in; elsewhere, add a system tray or status notifier area "
    "to the panel.";

// What happens when no tray has shown the icon for a while after start.
struct NoTrayNotice {
    int afterMilliseconds = 5000;
    // Runs at most once per run.
    std::function<void()> tell;
};

// The status item in the desktop's tray; it is its own button.
class TrayStatusItem final : public platform::StatusItem, public platform::StatusBarButton {
  public:
    // The most frames per second an animation gets. Each frame is sampled at its own time, so the
    // durations and curves hold at any rate. At 30 the fill's surface rises about half a pixel
    // per frame in a 22-point icon at 1x; only the stream's first fall (67 ms) is fast, and it
    // takes two frames instead of four. Half the frames of 60, half the CPU.
    static constexpr int kMaximumFrameRate = 30;
    // How long a StatusNotifierItem host that appears after start waits for an X11 tray beside it.
    static constexpr int kXEmbedGraceMilliseconds = 250;
    // How long an X11 tray that only hands icons on waits for the status-notifier host a
    // starting panel is about to register (plasmashell after kded and xembedsniproxy). A host
    // that comes later still takes the icon over.
    static constexpr int kStatusNotifierHostGraceMilliseconds = 3000;

    // `hostReport`, when given, follows the host that shows the item.
    explicit TrayStatusItem(TrayRoute route, NoTrayNotice notice = {},
                            std::shared_ptr<TrayHost> hostReport = nullptr,
                            std::shared_ptr<IconColourChoice> iconColour = {});
    ~TrayStatusItem() override;

    // StatusItem
    platform::StatusBarButton* button() override { return this; }
    void showMenu(const platform::Menu& menu) override;
    // StatusNotifierItem hosts open the menu on a click (GNOME's), or it is all a user sees.
    bool menuTakesTheClick() const override { return host_ == TrayHost::statusNotifier; }

    // StatusBarButton
    void setHandler(std::weak_ptr<platform::StatusItemHandler> handler) override {
        handler_ = std::move(handler);
    }
    void setToolTip(const std::string& text) override;
    void setAccessibilityLabel(const std::string& text) override;
    void addHostedView(std::shared_ptr<platform::HostedView> view, platform::Size size) override;

    // Delivers a button event as the tray reports it.
    void deliver(platform::ButtonEvent event);
    // The menu the handler would open now; empty without a handler.
    platform::Menu currentMenu() const;

    const std::string& toolTip() const { return toolTip_; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    // The tray that shows the icon now; null while there is none.
    TraySurface* surface() const;
    TrayHost host() const { return host_; }
    // The StatusNotifierItem while that is the host.
    SniTray* statusNotifierItem() const { return sni_.get(); }
    // The frame the hosted view shows now, in a box of `box` points (empty: the hosting size), at
    // `pixelsPerPoint`.
    QImage renderFrame(QSizeF box, double pixelsPerPoint);
    bool isAnimating() const { return frameTimer_.isActive(); }

  private:
    void scheduleFrame();
    void frame();
    // Moves the icon to the host that should show it now.
    void chooseHost();
    void chooseHostSoon();

  public:
    // The appearance the cup is drawn for: the person's choice, else the panel's own word, else
    // the desktop's.
    platform::Appearance appearance() const;
    // The same, and whether the cup gets a rim because nothing tells how the panel looks.
    IconLook iconLook() const;

  private:
    std::shared_ptr<IconColourChoice> iconColour_;
    int iconColourSubscription_ = 0;
    std::weak_ptr<platform::StatusItemHandler> handler_;
    std::string toolTip_;
    std::string accessibilityLabel_;
    std::shared_ptr<platform::HostedView> view_;
    platform::Size viewSize_{};
    std::unique_ptr<DesktopAppearance> appearance_;
    TrayRoute route_;
    TraySurfaceCallbacks callbacks_;
    TrayHost host_ = TrayHost::none;
    std::shared_ptr<TrayHost> hostReport_;
    std::unique_ptr<XEmbedTray> xembed_;
    std::unique_ptr<StatusNotifierHostWatch> sniWatch_;
    std::unique_ptr<SniTray> sni_;
    bool hostChoicePending_ = false;
    NoTrayNotice notice_;
    QTimer noticeTimer_;
    QTimer xembedGrace_;
    bool xembedGraceOver_ = false;
    QTimer statusNotifierHostGrace_;
    bool statusNotifierHostGraceOver_ = false;
    DrawListPainter painter_;
    QTimer frameTimer_;
    QElapsedTimer sinceFrame_;
    // Guards the callbacks against an item that is being destroyed.
    platform::AliveToken alive_;
};

// The desktop's tray as the status bar.
class TrayStatusBar final : public platform::StatusBar {
  public:
    explicit TrayStatusBar(TrayRoute route = TrayRoute::automatic, NoTrayNotice notice = {});
    // Every item is square: the tray gives each icon a square.
    std::unique_ptr<platform::StatusItem> addStatusItem() override;
    // The host that shows the latest item.
    TrayHost currentHost() const { return *host_; }

    // The cup's colour as the person chose it, for every item of this bar.
    const std::shared_ptr<IconColourChoice>& iconColour() const { return iconColour_; }

  private:
    std::shared_ptr<IconColourChoice> iconColour_ = std::make_shared<IconColourChoice>();
    TrayRoute route_;
    NoTrayNotice notice_;
    std::shared_ptr<TrayHost> host_ = std::make_shared<TrayHost>(TrayHost::none);
};

}  // namespace wakecup::linux_backend
