#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "platform/HostedView.h"
#include "platform/StatusBar.h"
#include "platform/linux/desktop/DesktopAppearance.h"
#include "platform/linux/desktop/QtApplication.h"
#include "platform/linux/desktop/TraySurface.h"
#include "platform/linux/icon/DrawListPainter.h"

namespace wakecup::linux_backend {

// Which tray protocol carries the icon.
enum class TrayRoute {
    automatic,  // X11 tray when on X11, unless only a StatusNotifierItem host is there
    xembed,
    statusNotifier,
};

// The status item in the desktop's tray; it is its own button.
class TrayStatusItem final : public platform::StatusItem, public platform::StatusBarButton {
  public:
    // The most frames per second an animation gets.
    static constexpr int kMaximumFrameRate = 60;

    TrayStatusItem(std::shared_ptr<QtApplication> application, TrayRoute route);
    ~TrayStatusItem() override;

    // StatusItem
    platform::StatusBarButton* button() override { return this; }
    void setMenu(std::optional<platform::Menu> menu) override { menu_ = std::move(menu); }

    // StatusBarButton
    void setAction(std::weak_ptr<platform::ActionTarget> target, std::string selector) override;
    void sendActionOn(std::uint32_t eventMask) override { eventMask_ = eventMask; }
    void setToolTip(const std::string& text) override;
    void setAccessibilityLabel(const std::string& text) override;
    void performClick() override;
    void addHostedView(std::shared_ptr<platform::HostedView> view, platform::Size size) override;

    // Delivers a raw button event as the tray reports it.
    void deliver(platform::EventType type);

    const std::string& toolTip() const { return toolTip_; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    TraySurface* surface() const { return surface_.get(); }
    // The frame the hosted view shows now, in a box of `box` points (empty: the hosting size), at
    // `pixelsPerPoint`.
    QImage renderFrame(QSizeF box, double pixelsPerPoint);
    bool isAnimating() const { return frameTimer_.isActive(); }

  private:
    void scheduleFrame();
    void frame();

    std::shared_ptr<QtApplication> application_;
    std::weak_ptr<platform::ActionTarget> target_;
    std::string selector_;
    std::uint32_t eventMask_ = platform::kEventMaskLeftMouseUp;
    std::string toolTip_;
    std::string accessibilityLabel_;
    std::optional<platform::Menu> menu_;
    std::shared_ptr<platform::HostedView> view_;
    platform::Size viewSize_{};
    std::unique_ptr<DesktopAppearance> appearance_;
    std::unique_ptr<TraySurface> surface_;
    DrawListPainter painter_;
    QTimer frameTimer_;
    QElapsedTimer sinceFrame_;
    // Guards the callbacks against an item that is being destroyed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The desktop's tray as the status bar.
class TrayStatusBar final : public platform::StatusBar {
  public:
    explicit TrayStatusBar(std::shared_ptr<QtApplication> application,
                           TrayRoute route = TrayRoute::automatic);
    std::unique_ptr<platform::StatusItem> statusItem(double length) override;

  private:
    std::shared_ptr<QtApplication> application_;
    TrayRoute route_;
};

}  // namespace wakecup::linux_backend
