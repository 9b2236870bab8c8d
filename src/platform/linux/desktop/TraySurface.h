// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

#include "platform/Drawing.h"
#include "platform/StatusBar.h"

namespace wakecup::linux_backend {

// What a tray protocol offers the status item: a place that shows frames and reports presses.
struct TraySurfaceCallbacks {
    // Paints the icon at `pixelsPerPoint`, laid out in a box of `box` points (empty: the hosting
    // size); the image carries that ratio.
    std::function<QImage(QSizeF box, double pixelsPerPoint)> render;
    // A press or release on the icon.
    std::function<void(platform::ButtonEvent)> event;
    // The menu as it would open now, for a tray that shows the menu itself.
    std::function<platform::Menu()> menu;
    // The tray appeared, went away, or changed how it looks.
    std::function<void()> trayChanged;
};

class TraySurface {
  public:
    virtual ~TraySurface() = default;
    // Paints a new frame soon.
    virtual void redraw() = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setAccessibleName(const QString& text) = 0;
    // The icon's place on the screen, in global coordinates; empty when it is not shown.
    virtual QRect globalGeometry() const = 0;
    // Whether the icon is currently shown in a tray.
    virtual bool isShown() const = 0;
    // How the panel behind the icon looks, where the tray says or shows it.
    virtual std::optional<platform::Appearance> panelAppearance() const { return std::nullopt; }
};

}  // namespace wakecup::linux_backend
