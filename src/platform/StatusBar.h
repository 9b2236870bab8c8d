// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Menu.h"

namespace wakecup::platform {

class HostedView;

// The raw mouse events a status item's button reports.
enum class EventType { leftMouseDown, leftMouseUp, rightMouseDown, rightMouseUp, other };

struct Event {
    EventType type = EventType::other;
};

// Bits of the events on which a button sends its action.
enum EventMask : std::uint32_t {
    kEventMaskLeftMouseDown = 1u << 1,
    kEventMaskLeftMouseUp = 1u << 2,
    kEventMaskRightMouseDown = 1u << 3,
    kEventMaskRightMouseUp = 1u << 4,
};

// The length that asks for a square item.
inline constexpr double kSquareStatusItemLength = -2;

struct Size {
    double width = 0;
    double height = 0;
};

class StatusBarButton {
  public:
    virtual ~StatusBarButton() = default;
    virtual void setAction(std::weak_ptr<ActionTarget> target, std::string selector) = 0;
    virtual void sendActionOn(std::uint32_t eventMask) = 0;
    virtual void setToolTip(const std::string& text) = 0;
    virtual void setAccessibilityLabel(const std::string& text) = 0;
    // Opens the item's menu, if one is attached, at the item; returns when the menu has closed.
    virtual void performClick() = 0;
    // Hosts `view` centred in the button at `size` points. The view never receives mouse events:
    // every click reaches the button.
    virtual void addHostedView(std::shared_ptr<HostedView> view, Size size) = 0;
};

class StatusItem {
  public:
    virtual ~StatusItem() = default;
    // Null when the item has no button.
    virtual StatusBarButton* button() = 0;
    // Attaches a menu that the next performClick() opens; absent detaches it.
    virtual void setMenu(std::optional<Menu> menu) = 0;
    // Whether the host opens the menu where a click would act, so the menu has to offer what a
    // click does.
    virtual bool menuTakesTheClick() const { return false; }
};

class StatusBar {
  public:
    virtual ~StatusBar() = default;
    virtual std::unique_ptr<StatusItem> statusItem(double length) = 0;
};

// How the application presents itself: an accessory has no window and no taskbar entry.
enum class ActivationPolicy { regular, accessory, prohibited };

// The running application: its presentation, the event being handled and termination.
class Application {
  public:
    virtual ~Application() = default;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    // The event whose handling is in progress, if any.
    virtual std::optional<Event> currentEvent() const = 0;
    // Asks the application to end its run loop; the termination sequence follows.
    virtual void terminate() = 0;
};

}  // namespace wakecup::platform
