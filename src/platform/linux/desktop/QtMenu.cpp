// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/QtMenu.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>
#include <algorithm>

#include "platform/linux/ShownText.h"

namespace wakecup::linux_backend {

namespace {

// Builds a QMenu from platform menu data and turns the user's choice back into an action.
// fillQMenu() tags each QAction with its position in menu.items, and sendChosenItem() reads the
// tag to find the item again, so both need the same menu data. runMenuAt() does the whole round:
// build, place, run, send. Ctrl keys pressed in an open menu go through an event filter that
// presses Return for them, so they end like any other choice.
constexpr const char* kIndexProperty = "wakecupMenuIndex";
constexpr const char* kShortcutKeysProperty = "wakecupShortcutKeys";

// Menu titles are plain text; a lone '&' would otherwise mark a mnemonic.
QString plainTitle(const std::string& title) {
    return shownText(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QKeySequence shortcutFor(const std::string& keyEquivalent) {
    if (keyEquivalent.empty()) {
        return {};
    }
    // A key equivalent is the key pressed with the command modifier, which is Ctrl here.
    return QKeySequence(QStringLiteral("Ctrl+") + QString::fromStdString(keyEquivalent).toUpper());
}

// Qt matches no shortcut of an action that sits only in a popup menu, so the menu's own keys
// are taken here: the key chooses its item as Return on it would.
class MenuShortcutKeys final : public QObject {
  public:
    explicit MenuShortcutKeys(QMenu& menu) : QObject(&menu), menu_(menu) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &menu_ || event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // The combination includes the modifiers, so Ctrl+Shift+Q does not match an item whose
        // shortcut is Ctrl+Q.
        const QKeySequence pressed(key->keyCombination());
        for (QAction* action : menu_.actions()) {
            if (!action->shortcut().isEmpty() && action->shortcut() == pressed &&
                action->isEnabled()) {
                // Return acts on the active action, so the match is made active first. The made-up
                // key passes this filter too, but without Ctrl it matches none of the shortcuts
                // built here.
                menu_.setActiveAction(action);
                QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(&menu_, &choose);
                return true;
            }
        }
        return false;
    }

  private:
    QMenu& menu_;
};

}  // namespace

std::unique_ptr<QMenu> makeQMenu(const platform::Menu& menu) {
    auto qmenu = std::make_unique<QMenu>();
    fillQMenu(*qmenu, menu);
    return qmenu;
}

void fillQMenu(QMenu& qmenu, const platform::Menu& menu) {
    qmenu.clear();
    qmenu.setSeparatorsCollapsible(false);
    // A menu can be filled many times. The property keeps a second filter from being installed,
    // and the first one stays valid because it reads the menu's actions at each key press.
    if (!qmenu.property(kShortcutKeysProperty).toBool()) {
        qmenu.setProperty(kShortcutKeysProperty, true);
        qmenu.installEventFilter(new MenuShortcutKeys(qmenu));  // owned by the menu
    }
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const platform::MenuItem& item = menu.items[i];
        QAction* action = nullptr;
        switch (item.kind) {
            case platform::MenuItemKind::separator:
                action = qmenu.addSeparator();
                break;
            case platform::MenuItemKind::sectionHeader:
                action = qmenu.addSection(plainTitle(item.title));
                break;
            case platform::MenuItemKind::item:
                action = qmenu.addAction(plainTitle(item.title));
                // Only an item that is on shows a mark, as with a checkmark.
                action->setCheckable(item.isOn);
                // Qt ignores this on an action that is not checkable, so setCheckable() has to
                // come first.
                action->setChecked(item.isOn);
                action->setEnabled(item.isEnabled);
                if (const auto shortcut = shortcutFor(item.keyEquivalent); !shortcut.isEmpty()) {
                    action->setShortcut(shortcut);
                    action->setShortcutContext(Qt::WidgetShortcut);
                }
                break;
        }
        // Separators and headers are counted too: in item, separator, item the last one carries 2,
        // its place in menu.items.
        action->setProperty(kIndexProperty, static_cast<qulonglong>(i));
    }
}

bool showsSameMenu(const platform::Menu& first, const platform::Menu& second) {
    const auto same = [](const platform::MenuItem& a, const platform::MenuItem& b) {
        return a.kind == b.kind && a.title == b.title && a.action == b.action &&
               a.representedObject == b.representedObject && a.isOn == b.isOn &&
               a.isEnabled == b.isEnabled && a.keyEquivalent == b.keyEquivalent &&
               !a.target.owner_before(b.target) && !b.target.owner_before(a.target);
    };
    // With both end iterators given, menus of different lengths compare as different instead of
    // reading past the shorter one.
    return std::equal(first.items.begin(), first.items.end(), second.items.begin(),
                      second.items.end(), same);
}

std::optional<std::size_t> menuItemIndex(const QAction* action) {
    if (action == nullptr) {
        return std::nullopt;
    }
    const QVariant index = action->property(kIndexProperty);
    // An action that was never tagged gives an invalid variant, which keeps it apart from the item
    // at index 0.
    if (!index.isValid()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(index.toULongLong());
}

bool sendChosenItem(const platform::Menu& menu, const QAction* chosen) {
    const auto index = menuItemIndex(chosen);
    if (!index || *index >= menu.items.size()) {
        return false;
    }
    // A copy: the action may replace the menu the item came from.
    const platform::MenuItem item = menu.items[*index];
    if (item.kind != platform::MenuItemKind::item || !item.isEnabled) {
        return false;
    }
    return platform::sendAction(item);
}

QPoint menuPosition(const QRect& item, const QSize& menuSize, const QRect& screen) {
    int y = item.bottom() + 1;
    // QRect::bottom() is the last row inside, hence the + 1. On a screen with rows 0 to 1079, an
    // item at rows 1056 to 1079 gives y = 1080; a menu 200 high does not fit there and opens at
    // 856. When neither side has room it stays below.
    if (y + menuSize.height() > screen.bottom() + 1 &&
        item.top() - menuSize.height() >= screen.top()) {
        y = item.top() - menuSize.height();
    }
    int x = item.left();
    x = std::min(x, screen.right() + 1 - menuSize.width());
    // The left edge is applied last, so a menu wider than the screen loses its right side and not
    // its start.
    x = std::max(x, screen.left());
    return {x, y};
}

void runMenuAt(const platform::Menu& menu, const QRect& item) {
    auto qmenu = makeQMenu(menu);
    QScreen* screen = QGuiApplication::screenAt(item.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect area = screen != nullptr ? screen->geometry() : QRect(item.topLeft(), QSize(1, 1));
    // The chosen action belongs to qmenu, which therefore has to live until the item is sent. A
    // dismissed menu returns null, and nothing is sent.
    const QAction* chosen = qmenu->exec(menuPosition(item, qmenu->sizeHint(), area));
    sendChosenItem(menu, chosen);
}

}  // namespace wakecup::linux_backend
