// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/XEmbedTray.h"

#include <xcb/xcb.h>

#include <QCursor>
#include <QGuiApplication>
#include <QToolTip>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/Logging.h"
#include "platform/linux/desktop/DesktopAppearance.h"
#include "platform/linux/desktop/PanelSettingsWatch.h"
#include "platform/linux/desktop/TrayIconWidget.h"

namespace wakecup::linux_backend {

namespace {

// Docks a small icon window into an X11 tray and follows it from the request to the tray's end.
// setActive() or a MANAGER message leads to dockTo(), which creates the window and asks the tray
// to take it; a reparent event, an XEMBED message or a fallback timer then leads to embedded(). X
// events arrive in nativeEventFilter(), which puts docking and undocking off to zero-delay timers.
// manager_, widget_ and isEmbedded_ carry the docking state, and undock() resets all three.
// Colours published by the tray and colours sampled from the screen merge into one panel
// appearance, whose changes go out through trayChanged.
constexpr std::uint32_t kSystemTrayRequestDock = 0;
constexpr std::uint32_t kXEmbedEmbeddedNotify = 0;
constexpr std::uint32_t kXEmbedMapped = 1;
// How far around the icon the panel is sampled, in pixels.
constexpr int kSampleMargin = 6;
// A panel paints itself some time after it shows or its settings change: its pixels are read
// again then.
constexpr int kResampleMilliseconds[] = {100, 400, 1000, 2500};

// xcb hands out replies as malloc'd blocks that the caller owns, so they must go back through
// free(), not delete.
template <typename Reply>
struct FreeDeleter {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter<Reply>>;

// Waits for the server's answer. The 0 for only_if_exists makes the server create a name nobody
// has used yet, so XCB_ATOM_NONE comes back only when the request failed.
xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name) {
    ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The screen of DISPLAY (":0.1" is screen 1); 0 when it names none.
int screenNumberFromDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) {
        return 0;
    }
    // The dot is looked for after the last colon, so one in the host part is not taken for the
    // screen: "my.host:0.1" gives 1 and "my.host:0" gives 0.
    const char* colon = std::strrchr(display, ':');
    const char* dot = colon != nullptr ? std::strchr(colon, '.') : nullptr;
    return dot != nullptr ? std::atoi(dot + 1) : 0;
}

// The pixels of `drawable` in `box`, when it holds them as 32-bit words (depth 24, or 32 whose
// alpha is left out: a translucent tray's window shows its colour channels).
QImage readPixels(xcb_connection_t* connection, xcb_drawable_t drawable, const QRect& box) {
    // Must come before the casts below: a negative width or height would turn into a huge unsigned
    // one.
    if (box.isEmpty()) {
        return {};
    }
    xcb_generic_error_t* error = nullptr;
    ReplyPtr<xcb_get_image_reply_t> image(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable,
                      static_cast<std::int16_t>(box.x()), static_cast<std::int16_t>(box.y()),
                      static_cast<std::uint16_t>(box.width()),
                      static_cast<std::uint16_t>(box.height()), ~0u),
        &error));
    std::free(error);
    // Four bytes a pixel with no padding between rows: a box of 36 by 36 needs 144 * 36 = 5184
    // bytes, and a shorter reply is refused below rather than read past its end.
    const qsizetype rowBytes = qsizetype{box.width()} * 4;
    if (!image || (image->depth != 24 && image->depth != 32) ||
        xcb_get_image_data_length(image.get()) < rowBytes * box.height()) {
        return {};
    }
    // This QImage only borrows the reply's memory, which is freed on return; copy() gives the
    // caller pixels of its own.
    return QImage(xcb_get_image_data(image.get()), box.width(), box.height(), rowBytes,
                  QImage::Format_RGB32)
        .copy();
}

// Where `window` is on the screen; nothing when it has gone.
std::optional<QRect> placeOnScreen(xcb_connection_t* connection, xcb_window_t window,
                                   xcb_window_t root) {
    // The geometry's own x and y are relative to the parent window, so only the size is used from
    // it. The position comes from translating the window's corner (0, 0) to root coordinates.
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    ReplyPtr<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
    if (!geometry || !origin) {
        return std::nullopt;
    }
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// The top-level window that holds `window`: the panel, or the tray's own window.
xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root) {
    // Climbs one parent at a time, at most 16 levels. Starting from the root itself ends at its
    // parent 0, so that case, a vanished window and too deep a nesting all return 0, for which
    // placeOnScreen() then finds no place.
    for (int depth = 0; depth < 16 && window != 0; ++depth) {
        ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree) {
            return 0;
        }
        if (tree->parent == root) {
            return window;
        }
        window = tree->parent;
    }
    return 0;
}

}  // namespace

struct XEmbedTray::Atoms {
    xcb_atom_t selection = XCB_ATOM_NONE;
    xcb_atom_t opcode = XCB_ATOM_NONE;
    xcb_atom_t manager = XCB_ATOM_NONE;
    xcb_atom_t xembed = XCB_ATOM_NONE;
    xcb_atom_t xembedInfo = XCB_ATOM_NONE;
    xcb_atom_t visual = XCB_ATOM_NONE;
    xcb_atom_t colors = XCB_ATOM_NONE;
    xcb_atom_t orientation = XCB_ATOM_NONE;
    xcb_atom_t opacity = XCB_ATOM_NONE;
};

std::unique_ptr<XEmbedTray> XEmbedTray::create(TraySurfaceCallbacks callbacks) {
    auto* x11 =
        qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return nullptr;
    }
    xcb_connection_t* connection = x11->connection();
    const int screenNumber = screenNumberFromDisplay();
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Screen 1 takes one step, screen 0 none. A number past the last screen runs `rem` down to 0,
    // and create() then returns null just as it does without X11.
    for (int i = 0; i < screenNumber && roots.rem > 0; ++i) {
        xcb_screen_next(&roots);
    }
    if (roots.rem == 0) {
        return nullptr;
    }
    return std::unique_ptr<XEmbedTray>(
        new XEmbedTray(connection, roots.data->root, screenNumber, std::move(callbacks)));
}

XEmbedTray::XEmbedTray(xcb_connection_t* connection, std::uint32_t root, int screenNumber,
                       TraySurfaceCallbacks callbacks)
    : connection_(connection), root_(root), atoms_(std::make_unique<Atoms>()) {
    atoms_->selection =
        internAtom(connection_, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    atoms_->opcode = internAtom(connection_, "_NET_SYSTEM_TRAY_OPCODE");
    atoms_->manager = internAtom(connection_, "MANAGER");
    atoms_->xembed = internAtom(connection_, "_XEMBED");
    atoms_->xembedInfo = internAtom(connection_, "_XEMBED_INFO");
    atoms_->visual = internAtom(connection_, "_NET_SYSTEM_TRAY_VISUAL");
    atoms_->colors = internAtom(connection_, "_NET_SYSTEM_TRAY_COLORS");
    atoms_->orientation = internAtom(connection_, "_NET_SYSTEM_TRAY_ORIENTATION");
    atoms_->opacity = internAtom(connection_, "_NET_WM_WINDOW_OPACITY");

    // A tray announces itself with a MANAGER message to the root window's structure listeners.
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, root_), nullptr));
    const std::uint32_t mask =
        (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);

    // A press handler can open a menu that runs the event loop; a tray that goes away meanwhile
    // must not delete the window whose handler is still running.
    callbacks_.render = std::move(callbacks.render);
    callbacks_.trayChanged = std::move(callbacks.trayChanged);
    callbacks_.event = [this, event = std::move(callbacks.event)](platform::ButtonEvent pressed) {
        ++dispatchDepth_;
        if (event) {
            event(pressed);
        }
        if (--dispatchDepth_ == 0) {
            retired_.clear();
        }
    };

    embedFallback_.setSingleShot(true);
    embedFallback_.setInterval(1000);
    connect(&embedFallback_, &QTimer::timeout, this, [this] {
        // A tray that embedded the window without saying so.
        if (!widget_ || isEmbedded_) {
            return;
        }
        ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, iconWindow()), nullptr));
        if (tree && tree->parent != root_) {
            embedded();
        }
    });
    resample_.setSingleShot(true);
    resample_.setInterval(50);
    connect(&resample_, &QTimer::timeout, this, [this] { samplePanel(); });
    // A panel given another colour or theme while the icon is docked repaints itself; nothing
    // tells the icon, but the settings store says it was written.
    settingsWatch_ = std::make_unique<PanelSettingsWatch>([this] { samplePanelAsItSettles(); });
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XEmbedTray::~XEmbedTray() {
    // The application object may be gone before this one, and there is then no filter list to
    // leave.
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    // Done here while the other members still exist, because the event callback given to the
    // windows uses this object's counter and list.
    widget_.reset();
    retired_.clear();
}

// Asks the server each time, so the answer can be newer than manager_. 0 stands for no owner as
// well as for a failed request.
std::uint32_t XEmbedTray::currentManager() const {
    ReplyPtr<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atoms_->selection), nullptr));
    return reply ? reply->owner : 0;
}

bool XEmbedTray::hasTrayManager() const {
    return currentManager() != 0;
}

bool XEmbedTray::trayLaysOutIcons() const {
    const auto manager = currentManager();
    if (manager == 0) {
        return false;
    }
    ReplyPtr<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, manager, atoms_->orientation, XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    return property && property->format == 32 && xcb_get_property_value_length(property.get()) >= 4;
}

// Without a tray, activating only records the wish; the MANAGER message of a later tray finds
// active_ set and docks then. Leaving makes no trayChanged call of its own.
void XEmbedTray::setActive(bool active) {
    if (active == active_) {
        return;
    }
    active_ = active;
    qCDebug(lcTray) << (active_ ? "the icon uses the X11 tray (XEmbed)"
                                : "the icon leaves the X11 tray (XEmbed)");
    if (!active_) {
        undock();
    } else if (const auto manager = currentManager(); manager != 0) {
        dockTo(manager);
    }
}

void XEmbedTray::notifyTrayChanged() {
    if (callbacks_.trayChanged) {
        callbacks_.trayChanged();
    }
}

// Also runs when there is no tray or no such property: the empty list then replaces what an
// earlier tray had published. A read still queued when the tray is left meets manager_ 0 and takes
// that path.
void XEmbedTray::readTrayColors() {
    std::vector<std::uint32_t> colors;
    if (manager_ != 0) {
        ReplyPtr<xcb_get_property_reply_t> property(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, manager_, atoms_->colors, XCB_ATOM_CARDINAL, 0, 12),
            nullptr));
        if (property && property->format == 32) {
            const auto* values =
                static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
            // The length is in bytes and the values are 32-bit words: 48 bytes give 12 values, the
            // most that is asked for.
            colors.assign(values, values + xcb_get_property_value_length(property.get()) / 4);
        }
    }
    trayColorsAppearance_ = DesktopAppearance::fromTrayColors(colors);
    setPanelAppearance(DesktopAppearance::forTray(trayColorsAppearance_, backgroundAppearance_));
}

void XEmbedTray::setPanelAppearance(std::optional<platform::Appearance> appearance) {
    const auto same = [](const std::optional<platform::Appearance>& a,
                         const std::optional<platform::Appearance>& b) {
        // Two empty values count as equal, and `b` is looked into only when both hold a value.
        // Only scheme and primary are compared; a difference elsewhere is not reported.
        return a.has_value() == b.has_value() &&
               (!a || (a->scheme == b->scheme && a->primary == b->primary));
    };
    if (same(appearance, panelAppearance_)) {
        return;
    }
    // Stored before the notice goes out, so a listener that asks panelAppearance() at once gets
    // the new value.
    panelAppearance_ = appearance;
    notifyTrayChanged();
}

// undock() leaves panelAppearance_ as it was; the check on isShown() keeps the look of a tray
// already left from being reported. It also holds back colours read while docking until embedded()
// has run.
std::optional<platform::Appearance> XEmbedTray::panelAppearance() const {
    return isShown() ? panelAppearance_ : std::nullopt;
}

bool XEmbedTray::managerVisualIsTranslucent(std::uint32_t manager) const {
    ReplyPtr<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, manager, atoms_->visual, XCB_ATOM_VISUALID, 0, 1),
        nullptr));
    // A tray that publishes no visual is treated as opaque.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 4) {
        return false;
    }
    const auto visual = *static_cast<const xcb_visualid_t*>(xcb_get_property_value(property.get()));
    // A visual does not carry its depth; the depth is known from the list it is found in, hence
    // the search through screens, depths and visuals. Depth 32 leaves 8 bits for alpha beside 24
    // of colour.
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_)); screens.rem > 0;
         xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem > 0;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
                 xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id == visual) {
                    return depths.data->depth == 32;
                }
            }
        }
    }
    return false;
}

// winId() makes the toolkit create the native window if there is none yet, which dockTo() relies
// on to have an id before anything is shown. Without a widget the result is 0, which is no
// window's id.
std::uint32_t XEmbedTray::iconWindow() const {
    return widget_ ? static_cast<std::uint32_t>(widget_->winId()) : 0;
}

// Leaves the present tray first, so it serves for a change of trays too. It only sends the
// request: isEmbedded_ stays false until the tray has answered.
void XEmbedTray::dockTo(std::uint32_t manager) {
    undock();
    // Watch the tray so its end and a change of its colours are noticed.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The checked form waits for the server, so a manager that vanished in the meantime shows up
    // here. manager_ is then still 0 and no window has been made.
    xcb_generic_error_t* error = xcb_request_check(
        connection_,
        xcb_change_window_attributes_checked(connection_, manager, XCB_CW_EVENT_MASK, &mask));
    if (error != nullptr) {
        std::free(error);  // the tray has gone already
        return;
    }
    // Set before readTrayColors(), which reads from it. The background colour belonged to the
    // former tray and is dropped so that it does not count for this one.
    manager_ = manager;
    backgroundAppearance_.reset();
    readTrayColors();

    widget_ = std::make_unique<TrayIconWidget>(callbacks_, managerVisualIsTranslucent(manager));
    applyTexts();
    const auto window = iconWindow();
    // The tray sizes its socket from these hints when it embeds the window, which is before the
    // toolkit would write them.
    const auto side = static_cast<std::uint32_t>(
        std::lround(TrayIconWidget::kSide * widget_->devicePixelRatioF()));
    constexpr std::uint32_t kProgramSize = 1u << 3;
    constexpr std::uint32_t kMinimumSize = 1u << 4;
    constexpr std::uint32_t kBaseSize = 1u << 8;
    std::uint32_t sizeHints[18] = {};
    // The flags say which fields count: 8 + 16 + 256 = 280. The words left at zero belong to
    // fields that are not flagged.
    sizeHints[0] = kProgramSize | kMinimumSize | kBaseSize;
    sizeHints[3] = sizeHints[4] = side;    // size
    sizeHints[5] = sizeHints[6] = side;    // minimum
    sizeHints[15] = sizeHints[16] = side;  // base
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, sizeHints);
    // XEmbed version 0, mapped: the tray maps the window as it embeds it. The window is not mapped
    // before: a tray that finds it mapped takes the unmapping during its embedding for the
    // client's wish to hide (GtkSocket's trays then give it no room).
    const std::uint32_t info[2] = {0, kXEmbedMapped};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atoms_->xembedInfo,
                        atoms_->xembedInfo, 32, 2, info);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = manager;
    request.type = atoms_->opcode;
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = kSystemTrayRequestDock;
    request.data.data32[2] = window;
    // With an empty event mask the server delivers the message to the client that created the
    // manager window. Both properties were set earlier on the same connection, so they are in
    // place when the tray reads the request.
    xcb_send_event(connection_, 0, manager, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&request));
    // xcb buffers its requests; without this the request could sit there while the timer below
    // already runs.
    xcb_flush(connection_);
    embedFallback_.start();
}

void XEmbedTray::undock() {
    embedFallback_.stop();
    resample_.stop();
    // Cleared before the window is touched, so callbacks still queued for the old docking find
    // nothing to do.
    isEmbedded_ = false;
    manager_ = 0;
    if (!widget_) {
        return;
    }
    // A parked window lives on until its handler returns, so it is hidden now to leave the screen
    // at once.
    widget_->hide();
    if (dispatchDepth_ > 0) {
        retired_.push_back(std::move(widget_));
    } else {
        widget_.reset();
    }
}

void XEmbedTray::embedded() {
    if (!widget_ || isEmbedded_) {
        return;
    }
    embedFallback_.stop();
    isEmbedded_ = true;
    if (!widget_->isVisible()) {
        widget_->show();
    }
    samplePanelAsItSettles();
    notifyTrayChanged();
}

void XEmbedTray::samplePanelAsItSettles() {
    if (!widget_ || !isEmbedded_) {
        return;
    }
    samplePanel();
    for (const int delay : kResampleMilliseconds) {
        QTimer::singleShot(delay, widget_.get(), [this] { samplePanel(); });
    }
}

bool XEmbedTray::shownWhereItIs() const {
    const auto holder = topLevelOf(connection_, iconWindow(), root_);
    if (holder == 0) {
        return false;
    }
    ReplyPtr<xcb_get_property_reply_t> opacity(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, holder, atoms_->opacity, XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    return !(opacity && opacity->format == 32 &&
             xcb_get_property_value_length(opacity.get()) >= 4 &&
             *static_cast<const std::uint32_t*>(xcb_get_property_value(opacity.get())) == 0);
}

void XEmbedTray::samplePanel() {
    if (!widget_ || !isEmbedded_) {
        return;
    }
    // A tray that hands the icon on keeps it in a window of its own that nobody sees (LXQt's
    // tray and xembedsniproxy park it at 0,0 with no opacity): what lies there is not the panel.
    if (!shownWhereItIs()) {
        return;
    }
    const auto window = iconWindow();
    const auto icon = placeOnScreen(connection_, window, root_);
    const auto screen = placeOnScreen(connection_, root_, root_);
    if (!icon || icon->isEmpty() || !screen) {
        return;
    }
    // What the screen shows around the icon, which is what a person sees whatever the tray's
    // visual; within the panel's window where that leaves any, as beyond it lies the desktop.
    const QRect around =
        icon->adjusted(-kSampleMargin, -kSampleMargin, kSampleMargin, kSampleMargin) & *screen;
    const auto sample = [&](const QRect& box) -> std::optional<QColor> {
        return DesktopAppearance::panelColour(readPixels(connection_, root_, box),
                                              icon->translated(-box.topLeft()));
    };
    std::optional<QColor> colour;
    if (const auto panel =
            placeOnScreen(connection_, topLevelOf(connection_, window, root_), root_)) {
        colour = sample(around & *panel);
    }
    if (!colour) {
        colour = sample(around);
    }
    if (!colour) {
        return;
    }
    if (!widget_->testAttribute(Qt::WA_TranslucentBackground)) {
        widget_->setBackground(*colour);
    }
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(*colour);
    backgroundAppearance_ = DesktopAppearance::fromBackground(pixel);
    setPanelAppearance(DesktopAppearance::forTray(trayColorsAppearance_, backgroundAppearance_));
}

// The texts live in this object because each docking makes a new window: a text set while undocked
// is kept and applied by dockTo().
void XEmbedTray::applyTexts() {
    if (!widget_) {
        return;
    }
    widget_->setToolTip(toolTip_);
    widget_->setAccessibleName(accessibleName_);
    widget_->setAccessibleDescription(toolTip_);
}

void XEmbedTray::redraw() {
    if (widget_) {
        widget_->present();
    }
}

void XEmbedTray::setToolTip(const QString& text) {
    const QString before = toolTip_;
    toolTip_ = text;
    applyTexts();
    // Qt leaves a tooltip on the screen with the text it opened with; a time left that moved on
    // shows at once, where the pointer is.
    if (widget_ && text != before && QToolTip::isVisible() && QToolTip::text() == before &&
        widget_->underMouse()) {
        QToolTip::showText(QCursor::pos(), text, widget_.get());
    }
}

void XEmbedTray::setAccessibleName(const QString& text) {
    accessibleName_ = text;
    applyTexts();
}

QRect XEmbedTray::globalGeometry() const {
    if (!widget_ || !isEmbedded_ || !shownWhereItIs()) {
        return {};
    }
    // The tray may have moved without telling the window; ask the server.
    ReplyPtr<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, iconWindow(), root_, 0, 0), nullptr));
    if (!reply) {
        return {};
    }
    const double ratio = widget_->devicePixelRatioF();
    const QPoint topLeft(static_cast<int>(reply->dst_x / ratio),
                         static_cast<int>(reply->dst_y / ratio));
    return {topLeft, widget_->size()};
}

bool XEmbedTray::isShown() const {
    return widget_ && isEmbedded_;
}

bool XEmbedTray::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client. A client message, 33, arrives from a tray
    // as 161 and would match no case with the bit left in.
    switch (event->response_type & ~0x80) {
        case XCB_CLIENT_MESSAGE: {
            auto* clientMessage = reinterpret_cast<xcb_client_message_event_t*>(event);
            // MANAGER messages announce owners of other selections too; the second word names the
            // selection and the third the new owner's window.
            if (clientMessage->type == atoms_->manager &&
                clientMessage->data.data32[1] == atoms_->selection) {
                const std::uint32_t manager = clientMessage->data.data32[2];
                QTimer::singleShot(0, this, [this, manager] {
                    // A repeated announcement by the tray already in use does not dock again, but
                    // listeners are told in either case, even while inactive.
                    if (active_ && (manager != manager_ || !widget_)) {
                        dockTo(manager);
                    }
                    notifyTrayChanged();
                });
            } else if (clientMessage->type == atoms_->xembed && widget_ &&
                       clientMessage->window == iconWindow() &&
                       clientMessage->data.data32[1] == kXEmbedEmbeddedNotify) {
                // The id is kept rather than the widget: if another docking replaces the window
                // before the timer runs, the ids differ and the late signal is ignored.
                const auto window = clientMessage->window;
                QTimer::singleShot(0, this, [this, window] {
                    if (window == iconWindow()) {
                        embedded();
                    }
                });
                return true;  // mapping is ours to do
            }
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            // Moved or resized within the tray: what lies around it may differ.
            auto* configured = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (widget_ && isEmbedded_ && configured->window == iconWindow()) {
                resample_.start();
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (manager_ != 0 && destroyed->window == manager_) {
                trayLost(manager_);
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (manager_ != 0 && property->window == manager_ && property->atom == atoms_->colors) {
                // Waits until this event has been handled, as the read makes a round trip to the
                // server.
                QTimer::singleShot(0, this, [this] { readTrayColors(); });
            }
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            auto* reparented = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            if (!widget_ || reparented->window != iconWindow()) {
                break;
            }
            if (reparented->parent == root_) {
                // Back on the root window: the tray that held the window has gone.
                if (isEmbedded_) {
                    trayLost(manager_);
                }
            } else if (!isEmbedded_) {
                // Taken into the tray. The toolkit learns that the window is shown here, before it
                // reads the tray's mapping of it, so it never finds its window mapped by someone
                // else. Not every tray says it has embedded with a message.
                if (!widget_->isVisible()) {
                    widget_->show();
                }
                const auto window = reparented->window;
                QTimer::singleShot(0, this, [this, window] {
                    if (window == iconWindow()) {
                        embedded();
                    }
                });
            }
            break;
        }
        default:
            break;
    }
    // False lets the toolkit handle the event as well.
    return false;
}

// One tray's end can be seen twice, as its window's destruction and as the icon's return to the
// root. The first call to run clears or replaces manager_, so the second no longer matches.
void XEmbedTray::trayLost(std::uint32_t manager) {
    QTimer::singleShot(0, this, [this, manager] {
        if (manager != manager_) {
            return;  // already docked elsewhere
        }
        undock();
        const auto next = currentManager();
        qCDebug(lcTray) << "the X11 tray went away;"
                        << (next != 0 ? "another one took its place" : "none is left");
        if (next != 0 && active_) {
            dockTo(next);
        }
        // Sent even when no tray is left, so the listener also learns that the icon is no longer
        // shown.
        notifyTrayChanged();
    });
}

}  // namespace wakecup::linux_backend
