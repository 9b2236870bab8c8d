// SPDX-License-Identifier: MIT
// A test-only GNOME Shell extension: reports the menu of a status-notifier item as the shell
// holds it (the AppIndicator extension's PopupMenu), over D-Bus on the shell's own connection.
// shell_menu.py wraps this file in the extension form of the running shell (a GNOME 43 script
// with init(), or a GNOME 45+ module), which provides Gio, Main and PopupMenu.

const REPORTER_PATH = '/org/wakecup/ShellMenu';
const REPORTER_INTERFACE = `<node>
  <interface name="org.wakecup.ShellMenu">
    <method name="Read">
      <arg type="s" direction="in" name="item"/>
      <arg type="s" direction="out" name="menu"/>
    </method>
    <method name="Close">
      <arg type="s" direction="in" name="item"/>
      <arg type="b" direction="out" name="found"/>
    </method>
  </interface>
</node>`;

class MenuReporter {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(REPORTER_INTERFACE, this);
        this._object.export(Gio.DBus.session, REPORTER_PATH);
    }

    disable() {
        this._object?.unexport();
        this._object = null;
    }

    // `item` as the watcher lists it: "bus-name@/object/path".
    _indicator(item) {
        return Main.panel.statusArea[`appindicator-${item}`] ?? null;
    }

    _ornament(value) {
        const found = Object.entries(PopupMenu.Ornament).find(([, number]) => number === value);
        return found ? found[0] : String(value);
    }

    // Where the actor's middle is on the screen.
    _centre(actor) {
        const [x, y] = actor.get_transformed_position();
        const [width, height] = actor.get_transformed_size();
        return [Math.round(x + width / 2), Math.round(y + height / 2)];
    }

    _entry(menuItem) {
        const separator = menuItem instanceof PopupMenu.PopupSeparatorMenuItem;
        return {
            separator,
            label: menuItem.label ? menuItem.label.get_text() : null,
            ornament: this._ornament(menuItem._ornament),
            sensitive: menuItem.sensitive,
            visible: menuItem.visible,
            centre: this._centre(menuItem),
        };
    }

    Read(item) {
        const indicator = this._indicator(item);
        if (!indicator) {
            return JSON.stringify({
                error: `no indicator for ${item}`,
                indicators: Object.keys(Main.panel.statusArea).filter(key => key.startsWith('appindicator-')),
            });
        }
        return JSON.stringify({
            indicator: this._centre(indicator),
            open: indicator.menu.isOpen,
            entries: indicator.menu._getMenuItems().map(menuItem => this._entry(menuItem)),
        });
    }

    Close(item) {
        const indicator = this._indicator(item);
        if (indicator && indicator.menu.isOpen)
            indicator.menu.close(0);
        return indicator !== null;
    }
}
