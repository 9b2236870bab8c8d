// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/TrayIconWidget.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace wakecup::linux_backend {

// Where present() sends frames: the window, with a graphics context for it, and whether its
// pixels are the 32-bit, least-significant-byte-first words that QImage holds.
struct TrayIconWidget::Target {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    std::uint8_t depth = 0;
    bool takesImages = false;
};

namespace {

bool visualIsXrgb(xcb_connection_t* connection, xcb_visualid_t visual, std::uint8_t depth) {
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem > 0;
         xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem > 0;
             xcb_depth_next(&depths)) {
            if (depths.data->depth != depth) {
                continue;
            }
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
                 xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id == visual) {
                    return visuals.data->red_mask == 0xff0000 &&
                           visuals.data->green_mask == 0xff00 && visuals.data->blue_mask == 0xff;
                }
            }
        }
    }
    return false;
}

bool pixmapFormatIs32Bit(xcb_connection_t* connection, std::uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
        QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        return false;
    }
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
         xcb_format_next(&formats)) {
        if (formats.data->depth == depth) {
            return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
        }
    }
    return false;
}

}  // namespace

TrayIconWidget::TrayIconWidget(const TraySurfaceCallbacks& callbacks, bool translucent)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint),
      callbacks_(callbacks),
      translucent_(translucent) {
    setWindowTitle(QStringLiteral("wakecup"));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_QuitOnClose, false);
    if (translucent_) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // The minimum-size hint tells the tray the square we want.
    setMinimumSize(kSide, kSide);
    resize(kSide, kSide);
}

TrayIconWidget::~TrayIconWidget() {
    if (target_ && target_->gc != 0) {
        xcb_free_gc(target_->connection, target_->gc);
    }
}

void TrayIconWidget::setBackground(const QColor& colour) {
    if (colour == background_) {
        return;
    }
    background_ = colour;
    update();
}

void TrayIconWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFrame(painter);
    // What the window shows next comes from here.
    shown_ = QImage();
    backingStoreBehind_ = false;
}

void TrayIconWidget::present() {
    if (!isVisible()) {
        return;  // showing paints
    }
    composeFrame(spare_);
    if (!shown_.isNull() && spare_ == shown_) {
        return;
    }
    if (!pushToWindow(spare_)) {
        update();
        return;
    }
    std::swap(shown_, spare_);
    backingStoreBehind_ = true;
    if (!watchesWindow_ && windowHandle() != nullptr) {
        windowHandle()->installEventFilter(this);
        watchesWindow_ = true;
    }
}

bool TrayIconWidget::eventFilter(QObject* watched, QEvent* event) {
    // An expose would otherwise show the toolkit's copy, which lacks the frames sent since.
    if (event->type() == QEvent::Expose && watched == windowHandle() && backingStoreBehind_) {
        backingStoreBehind_ = false;
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void TrayIconWidget::composeFrame(QImage& frame) {
    const double ratio = devicePixelRatioF();
    const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
    // The formats the toolkit paints a window of either depth in, so the pixels are the same.
    const QImage::Format format =
        translucent_ ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // The buffer of the frame before last is painted over: it keeps its paint engine, and
    // paintFrame() covers every pixel.
    if (frame.size() != pixels || frame.format() != format) {
        frame = QImage(pixels, format);
    }
    frame.setDevicePixelRatio(ratio);
    QPainter painter(&frame);
    paintFrame(painter);
}

bool TrayIconWidget::pushToWindow(const QImage& frame) {
    auto* x11 =
        qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    const auto window = static_cast<xcb_window_t>(winId());
    if (!target_ || target_->window != window) {
        if (target_ && target_->gc != 0) {
            xcb_free_gc(target_->connection, target_->gc);
        }
        target_ = std::make_unique<Target>();
        target_->connection = connection;
        target_->window = window;
        // Asked once per window.
        auto* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        auto* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), nullptr);
        if (geometry != nullptr && attributes != nullptr) {
            target_->depth = geometry->depth;
            target_->takesImages = (geometry->depth == 24 || geometry->depth == 32) &&
                                   pixmapFormatIs32Bit(connection, geometry->depth) &&
                                   visualIsXrgb(connection, attributes->visual, geometry->depth) &&
                                   geometry->depth == (translucent_ ? 32 : 24);
        }
        std::free(geometry);
        std::free(attributes);
        if (target_->takesImages) {
            target_->gc = xcb_generate_id(connection);
            xcb_create_gc(connection, target_->gc, window, 0, nullptr);
        }
    }
    constexpr std::size_t kPutImageHeader = 24;
    const auto bytes = static_cast<std::size_t>(frame.sizeInBytes());
    if (!target_->takesImages || frame.bytesPerLine() != qsizetype{frame.width()} * 4 ||
        bytes + kPutImageHeader > std::size_t{xcb_get_maximum_request_length(connection)} * 4) {
        return false;
    }
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, target_->gc,
                  static_cast<std::uint16_t>(frame.width()),
                  static_cast<std::uint16_t>(frame.height()), 0, 0, 0, target_->depth,
                  static_cast<std::uint32_t>(bytes), frame.constBits());
    xcb_flush(connection);
    return true;
}

void TrayIconWidget::paintFrame(QPainter& painter) {
    const QRect area = rect();
    if (translucent_) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        // Until the panel's pixels are known: black, which the toolkit's own colour is not meant
        // to stand in for.
        painter.fillRect(area, background_.isValid() ? background_ : QColor(Qt::black));
    }
    if (!callbacks_.render) {
        return;
    }
    const Placement placement = place(area.size());
    if (placement.target.isEmpty()) {
        return;
    }
    if (placement.scale != 1) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    painter.drawImage(placement.target,
                      callbacks_.render(placement.box, devicePixelRatioF() * placement.scale));
}

TrayIconWidget::Placement TrayIconWidget::place(QSize area) {
    const int side = std::min(area.width(), area.height());
    if (side <= 0) {
        return {};
    }
    // A tray that gives more room than the square (a HiDPI panel with a client at 96 dpi) gets a
    // cup that fills its slot.
    if (side > kSide) {
        const QRect target((area.width() - side) / 2, (area.height() - side) / 2, side, side);
        return {target, QSizeF(), static_cast<double>(side) / kSide};
    }
    // A tray that gives a little less room crops only the square's empty margin, which keeps every
    // pixel sharp; one that gives less than the icon needs scales it.
    const int width = std::min(area.width(), kSide);
    const int height = std::min(area.height(), kSide);
    if (std::min(width, height) >= kContentSide) {
        return {QRect((area.width() - width) / 2, (area.height() - height) / 2, width, height),
                QSizeF(width, height), 1};
    }
    const QRect target((area.width() - side) / 2, (area.height() - side) / 2, side, side);
    return {target, QSizeF(), static_cast<double>(side) / kSide};
}

void TrayIconWidget::mousePressEvent(QMouseEvent* event) {
    if (!callbacks_.event) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        callbacks_.event({platform::MouseButton::primary, platform::ButtonEvent::Phase::press});
    } else if (event->button() == Qt::RightButton) {
        callbacks_.event({platform::MouseButton::secondary, platform::ButtonEvent::Phase::press});
    }
}

// A second press soon after the first is still a press.
void TrayIconWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void TrayIconWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!callbacks_.event) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        callbacks_.event({platform::MouseButton::primary, platform::ButtonEvent::Phase::release});
    } else if (event->button() == Qt::RightButton) {
        callbacks_.event({platform::MouseButton::secondary, platform::ButtonEvent::Phase::release});
    }
}

}  // namespace wakecup::linux_backend
