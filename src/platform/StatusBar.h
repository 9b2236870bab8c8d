// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

#include "platform/Menu.h"

namespace wakecup::platform {

class HostedView;

enum class MouseButton { primary, secondary };

// A press or a release of a mouse button on the status item, delivered as it happens.
struct ButtonEvent {
    enum class Phase { press, release };
    MouseButton button = MouseButton::primary;
    Phase phase = Phase::press;
    bool operator==(const ButtonEvent&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
};

// What a status item needs from its owner.
class StatusItemHandler {
  public:
    virtual ~StatusItemHandler() = default;
    virtual void buttonEvent(ButtonEvent event) = 0;
    // The menu as it would open now. A tray that shows the menu itself asks for it ahead of the
    // gesture that opens it, and again after a choice.
    virtual Menu currentMenu() = 0;
};

class StatusBarButton {
  public:
    virtual ~StatusBarButton() = default;
    // Receives the button's events and is asked for its menu; held weakly.
    virtual void setHandler(std::weak_ptr<StatusItemHandler> handler) = 0;
    virtual void setToolTip(const std::string& text) = 0;
    virtual void setAccessibilityLabel(const std::string& text) = 0;
    // Hosts `view` centred in the button at `size` points. The view never receives mouse events:
    // every click reaches the button.
    virtual void addHostedView(std::shared_ptr<HostedView> view, Size size) = 0;
};

// One square item in the desktop's tray.
class StatusItem {
  public:
    virtual ~StatusItem() = default;
    // Null when the item has no button.
    virtual StatusBarButton* button() = 0;
    // Opens `menu` at the item and returns when it has closed, after the chosen item's action has
    // been sent.
    virtual void showMenu(const Menu& menu) = 0;
    // Whether the host opens the menu where a click would act, so the menu has to offer what a
    // click does.
    virtual bool menuTakesTheClick() const { return false; }
};

class StatusBar {
  public:
    virtual ~StatusBar() = default;
    virtual std::unique_ptr<StatusItem> addStatusItem() = 0;
};

// The running application.
class Application {
  public:
    virtual ~Application() = default;
    // Asks the application to end its run loop; the termination sequence follows.
    virtual void terminate() = 0;
};

}  // namespace wakecup::platform
