// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wakecup::platform {

struct MenuItem;

// The receiver of menu items' actions, addressed by the item's action name.
class ActionTarget {
  public:
    virtual ~ActionTarget() = default;
    // `sender` is the chosen item; it carries the action's argument.
    virtual void performAction(std::string_view action, const MenuItem& sender) = 0;
};

// The argument a menu item carries: none, an integer or a floating-point number.
using RepresentedObject = std::variant<std::monostate, std::int64_t, double>;

enum class MenuItemKind { item, separator, sectionHeader };

// Build ordinary items with designated initialisers, naming only what differs from the defaults:
// MenuItem{.title = "Close", .action = "close", .keyEquivalent = "w"}. Every member has an
// explicit default so that such an initialiser draws no missing-initialiser warning.
struct MenuItem {
    MenuItemKind kind = MenuItemKind::item;
    std::string title{};
    // Empty: the item has no action.
    std::string action{};
    RepresentedObject representedObject{};
    // The checkmark.
    bool isOn = false;
    bool isEnabled = true;
    std::string keyEquivalent{};
    std::weak_ptr<ActionTarget> target{};
    // A disabled line that titles the items below it: a host that draws headings may show it as
    // one, without its checkmark.
    bool titlesWhatFollows = false;

    static MenuItem separator() {
        MenuItem item;
        item.kind = MenuItemKind::separator;
        return item;
    }
    static MenuItem sectionHeader(std::string title) {
        MenuItem item;
        item.kind = MenuItemKind::sectionHeader;
        item.title = std::move(title);
        return item;
    }
};

// A menu as plain data; the desktop back end renders it.
struct Menu {
    std::vector<MenuItem> items;
};

// Sends `item`'s action to its target, as choosing it in a menu does. False when it has none.
inline bool sendAction(const MenuItem& item) {
    if (item.action.empty()) {
        return false;
    }
    auto target = item.target.lock();
    if (!target) {
        return false;
    }
    target->performAction(item.action, item);
    return true;
}

}  // namespace wakecup::platform
