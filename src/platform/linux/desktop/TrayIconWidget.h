// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/linux/desktop/TraySurface.h"

namespace wakecup::linux_backend {

// The small window that a tray embeds: it paints the icon over the tray's background and reports
// raw presses and releases.
class TrayIconWidget final : public QWidget {
  public:
    // The side of the hosting square, in points.
    static constexpr int kSide = 26;
    // The icon itself with its badge, which reaches one point beyond the 22-point symbol.
    static constexpr int kContentSide = 24;

    TrayIconWidget(const TraySurfaceCallbacks& callbacks, bool translucent);

    ~TrayIconWidget() override;

    // Where the icon goes in a window of `area` points: the hosting square centred, at `scale`
    // times its own size, laid out in a box of `box` points.
    struct Placement {
        QRect target;
        QSizeF box;
        double scale = 1;
    };
    static Placement place(QSize area);

    // The panel's colour, painted behind the icon when the window cannot be translucent.
    void setBackground(const QColor& colour);

    // Shows the current frame now. On X11 the finished image goes straight to the window in one
    // request, with no reply to wait for; a picture that has not changed is not sent again.
    void present();

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    struct Target;

    // Paints the whole window: the background, then the icon.
    void paintFrame(QPainter& painter);
    // Paints the window's picture in device pixels into `frame`, as painting the window would
    // leave it; `frame` is reused when it has the size and format.
    void composeFrame(QImage& frame);
    // Sends `frame` to the window; false when the display cannot take it as it is.
    bool pushToWindow(const QImage& frame);

    const TraySurfaceCallbacks& callbacks_;
    bool translucent_;
    QColor background_;
    QImage shown_;  // what the window shows now, when it came from present()
    QImage spare_;  // the buffer present() composes the next frame in
    // The toolkit's own copy of the window is older than what it shows: an expose must repaint.
    bool backingStoreBehind_ = false;
    bool watchesWindow_ = false;
    std::unique_ptr<Target> target_;
};

}  // namespace wakecup::linux_backend
