// SPDX-License-Identifier: MIT
#pragma once

#include <QMenu>
#include <QRect>
#include <memory>
#include <optional>

#include "platform/Menu.h"

namespace wakecup::linux_backend {

// The menu data as a QMenu: separators, section headers, a checkmark on items that are on,
// disabled items and the key equivalent shown as Ctrl+key. Each item's action carries its index
// in `menu.items`.
std::unique_ptr<QMenu> makeQMenu(const platform::Menu& menu);
// The same into an existing menu, replacing what it showed.
void fillQMenu(QMenu& qmenu, const platform::Menu& menu);
// Whether two menus would look and act the same, item by item.
bool showsSameMenu(const platform::Menu& first, const platform::Menu& second);

// The index into the menu data that `action` stands for, if any.
std::optional<std::size_t> menuItemIndex(const QAction* action);

// Sends the action of the chosen item, as the platform menu does. False when nothing was sent.
bool sendChosenItem(const platform::Menu& menu, const QAction* chosen);

// Where a menu of `menuSize` opens for an item occupying `item` (global coordinates): below the
// item when it fits on `screen`, otherwise above, kept inside the screen horizontally.
QPoint menuPosition(const QRect& item, const QSize& menuSize, const QRect& screen);

// Opens `menu` at the item, returns when it has closed, then sends the chosen item's action.
void runMenuAt(const platform::Menu& menu, const QRect& item);

}  // namespace wakecup::linux_backend
