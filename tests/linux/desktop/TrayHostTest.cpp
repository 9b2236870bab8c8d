// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSettings>
#include <QTemporaryDir>

#include "platform/linux/desktop/DesktopAppearance.h"
#include "platform/linux/desktop/GraphicalSession.h"
#include "platform/linux/desktop/GtkSettings.h"
#include "platform/linux/desktop/PanelBackground.h"
#include "platform/linux/desktop/PanelSettingsWatch.h"
#include "platform/linux/desktop/TrayHostChoice.h"
#include "platform/linux/desktop/TrayIconWidget.h"

namespace wakecup::linux_backend {
namespace {

using platform::ColorScheme;

// The choice depends on four inputs: the route, the host now showing the icon, the hosts present
// and whether the wait for a late host is over. Each row fixes all four, so a change of policy
// shows up as named rows failing.
TEST(TrayHost, ThePanelsOwnHostWinsAndAForwardingTrayWaitsForALateHost) {
    // The session's hosts: no tray, a panel's own X11 tray (XFCE, MATE), one that hands its icons
    // on (xembedsniproxy, LXQt's tray); a registered status-notifier host, or a watcher whose
    // panel has not registered its host yet.
    constexpr TrayHosts nothing{};
    constexpr TrayHosts panel{.xembedTray = true, .xembedTrayIsPanels = true};
    // Differs from `panel` only in leaving xembedTrayIsPanels false; that one flag decides whether
    // a status-notifier host is preferred to the X11 tray.
    constexpr TrayHosts forwarder{.xembedTray = true};
    constexpr TrayHosts host{.statusNotifierHost = true};
    constexpr TrayHosts expected{.statusNotifierHostExpected = true};
    // Joins two sets of hosts field by field with OR. both(forwarder, expected), for example, has
    // an X11 tray that is not the panel's, no registered host, and a host still expected.
    constexpr auto both = [](TrayHosts a, TrayHosts b) {
        return TrayHosts{a.xembedTray || b.xembedTray, a.xembedTrayIsPanels || b.xembedTrayIsPanels,
                         a.statusNotifierHost || b.statusNotifierHost,
                         a.statusNotifierHostExpected || b.statusNotifierHostExpected};
    };
    constexpr TrayHostChoice none{};
    // Shows the icon nowhere for now, like `none`, but also asks the caller to wait for a
    // status-notifier host. The two must stay distinct, since `none` asks for no waiting.
    constexpr TrayHostChoice wait{TrayHost::none, true};
    constexpr TrayHostChoice xembed{TrayHost::xembed};
    constexpr TrayHostChoice sni{TrayHost::statusNotifier};
    struct Case {
        const char* what;
        TrayRoute route;
        TrayHost current;
        TrayHosts hosts;
        bool waited;
        TrayHostChoice expected;
    };
    constexpr auto automatic = TrayRoute::automatic;
    // The current host makes the choice sticky: both(panel, host) gives xembed when nothing is
    // shown yet, but stays with the status notifier when that is in use. Waiting applies only
    // before the icon is first shown: both(forwarder, expected) waits from `none`, yet goes
    // straight to xembed from statusNotifier although `waited` is false.
    const Case cases[] = {
        {"no host at all", automatic, TrayHost::none, nothing, false, none},
        {"only a panel's tray", automatic, TrayHost::none, panel, false, xembed},
        {"only a forwarding tray", automatic, TrayHost::none, forwarder, false, xembed},
        {"only a status-notifier host", automatic, TrayHost::none, host, false, sni},
        {"a panel's tray beside a host (XFCE, MATE)", automatic, TrayHost::none, both(panel, host),
         false, xembed},
        {"xembedsniproxy or LXQt's tray beside a host", automatic, TrayHost::none,
         both(forwarder, host), false, sni},
        // Plasma's login: kded's watcher and xembedsniproxy are up before plasmashell's host.
        {"a forwarding tray while a host is expected", automatic, TrayHost::none,
         both(forwarder, expected), false, wait},
        {"the wait for the host is over", automatic, TrayHost::none, both(forwarder, expected),
         true, xembed},
        {"a panel's tray does not wait for a host", automatic, TrayHost::none,
         both(panel, expected), false, xembed},
        {"the late host takes the icon from a forwarding tray", automatic, TrayHost::xembed,
         both(forwarder, host), true, sni},
        {"a late host leaves the icon in a panel's tray", automatic, TrayHost::xembed,
         both(panel, host), false, xembed},
        {"a panel's tray appearing later leaves the icon with the host", automatic,
         TrayHost::statusNotifier, both(panel, host), false, sni},
        // The one in use went away: the other takes over, or nobody; no wait once shown.
        {"the host went, a forwarding tray is left", automatic, TrayHost::statusNotifier,
         both(forwarder, expected), false, xembed},
        {"the tray went, a host is left", automatic, TrayHost::xembed, host, false, sni},
        {"both went", automatic, TrayHost::statusNotifier, nothing, false, none},
        // A route fixed to one protocol never uses the other, nor waits for it.
        {"X11 route beside a host", TrayRoute::xembed, TrayHost::none, both(forwarder, host), false,
         xembed},
        {"X11 route while a host is expected", TrayRoute::xembed, TrayHost::none,
         both(forwarder, expected), false, xembed},
        {"X11 route, only a host", TrayRoute::xembed, TrayHost::none, host, false, none},
        {"status-notifier route, only a tray", TrayRoute::statusNotifier, TrayHost::none, panel,
         false, none},
        {"status-notifier route beside a panel's tray", TrayRoute::statusNotifier, TrayHost::none,
         both(panel, host), false, sni},
    };
    for (const auto& c : cases) {
        const auto got = chooseTrayHost(c.route, c.current, c.hosts, c.waited);
        EXPECT_EQ(got, c.expected) << c.what << ": host " << static_cast<int>(got.host)
                                   << ", waits " << got.awaitStatusNotifierHost;
    }
}

// Placement works on a 26 by 26 drawing and a centred square as wide as the slot's shorter side.
// The scale is relative to 26, except where cropping the margin is enough to make the drawing fit.
TEST(TrayHost, TheCupGrowsWithTheSlotAndCropsOnlyItsMargin) {
    struct Case {
        QSize area;
        QRect target;
        double scale;
    };
    // For a slot of 52 by 30 the square has side 30 and starts at x = (52 - 30) / 2 = 11, with
    // scale 30 / 26. At 24 the square is smaller than the drawing but the scale stays 1, so the
    // margin is cut; at 16 cropping no longer suffices and the scale drops to 16 / 26.
    const Case cases[] = {
        {{26, 26}, {0, 0, 26, 26}, 1},
        {{44, 44}, {0, 0, 44, 44}, 44.0 / 26},  // a HiDPI panel's slot with a 96 dpi client
        {{52, 30}, {11, 0, 30, 30}, 30.0 / 26},
        {{24, 24}, {0, 0, 24, 24}, 1},          // the empty margin goes, nothing is scaled
        {{16, 16}, {0, 0, 16, 16}, 16.0 / 26},  // too small even for the cup: scaled down
        {{0, 20}, {}, 1},
    };
    for (const auto& c : cases) {
        const auto placement = TrayIconWidget::place(c.area);
        EXPECT_EQ(placement.target, c.target) << c.area.width() << "x" << c.area.height();
        // A slot without area gives an empty target. Nothing is drawn there, so its scale is left
        // unchecked.
        if (!c.target.isEmpty()) {
            EXPECT_DOUBLE_EQ(placement.scale, c.scale) << c.area.width() << "x" << c.area.height();
        }
    }
}

TEST(PanelAppearance, TheTraysColoursDecideAndTheCupTakesItsForeground) {
    // Debian's dark XFCE panel publishes #EEEEEC.
    const auto dark = DesktopAppearance::fromTrayColors(
        {0xeeee, 0xeeee, 0xecec, 0xeeee, 0xeeee, 0xecec, 0xeeee, 0xeeee, 0xecec, 0, 0, 0});
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->scheme, ColorScheme::dark);
    // The tray's values have 16 bits per channel. 0xeeee / 65535 equals 0xee / 255, about 0.933,
    // so the eight-bit value can be compared directly. The scheme is dark because it describes the
    // panel behind this light foreground.
    EXPECT_NEAR(dark->primary.red, 0xee / 255.0, 0.01);
    EXPECT_NEAR(dark->primary.blue, 0xec / 255.0, 0.01);

    // Three values, the foreground's red, green and blue, are enough; the remaining nine of the
    // full list may be absent. A dark foreground implies a light panel.
    const auto light = DesktopAppearance::fromTrayColors({0x2e2e, 0x3434, 0x3636});
    ASSERT_TRUE(light);
    EXPECT_EQ(light->scheme, ColorScheme::light);
    // Fewer than three values cannot form a foreground colour, so an empty list and one of two
    // values both give no answer.
    EXPECT_FALSE(DesktopAppearance::fromTrayColors({}));
    EXPECT_FALSE(DesktopAppearance::fromTrayColors({0xffff, 0xffff}));
}

// forTray takes what the tray's published colours suggest and what the panel's pixels show, either
// of which may be absent. When their schemes disagree, the published foreground would be hard to
// see on the real panel, so the pixels decide.
TEST(PanelAppearance, TheTraysColoursGiveWayToPixelsTheyWouldNotStandOutOn) {
    const auto lightForeground = DesktopAppearance::fromTrayColors({0xeeee, 0xeeee, 0xecec});
    const auto darkForeground = DesktopAppearance::fromTrayColors({0x2e2e, 0x3434, 0x3636});
    const auto darkPanel = std::optional(platform::Appearance::dark());
    const auto lightPanel = std::optional(platform::Appearance::light());
    // Agreeing: the tray's colours, with their own foreground.
    const auto agreed = DesktopAppearance::forTray(lightForeground, darkPanel);
    ASSERT_TRUE(agreed);
    // Blue at about 0.925 shows that the tray's own foreground was kept; a plain white would be
    // 0.075 away, well beyond the tolerance.
    EXPECT_NEAR(agreed->primary.blue, 0xec / 255.0, 0.01);
    // A dark foreground on a panel coloured dark: the pixels win.
    EXPECT_EQ(DesktopAppearance::forTray(darkForeground, darkPanel)->scheme, ColorScheme::dark);
    // The opposite conflict: a light foreground suggests a dark panel, but the pixels are light,
    // so the light scheme is expected.
    EXPECT_EQ(DesktopAppearance::forTray(lightForeground, lightPanel)->scheme, ColorScheme::light);
    // Either alone decides; neither gives nothing.
    EXPECT_EQ(DesktopAppearance::forTray(darkForeground, std::nullopt)->scheme, ColorScheme::light);
    EXPECT_EQ(DesktopAppearance::forTray(std::nullopt, darkPanel)->scheme, ColorScheme::dark);
    EXPECT_FALSE(DesktopAppearance::forTray(std::nullopt, std::nullopt));
}

TEST(PanelAppearance, WithoutColoursTheTraysBackgroundDecides) {
    // Makes a uniform image, so the result depends on the colour alone and not on how pixels are
    // sampled or weighed.
    const auto filled = [](QColor colour) {
        QImage image(26, 26, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    EXPECT_EQ(DesktopAppearance::fromBackground(filled(QColor(0x35, 0x35, 0x35)))->scheme,
              ColorScheme::dark);
    EXPECT_EQ(DesktopAppearance::fromBackground(filled(QColor(0xf0, 0xf0, 0xf0)))->scheme,
              ColorScheme::light);
    // Saturated blue is dark to the eye though its channels average above the middle.
    EXPECT_EQ(DesktopAppearance::fromBackground(filled(QColor(0x20, 0x40, 0xff)))->scheme,
              ColorScheme::dark);
    // A null image has no pixels to judge, so there is no answer rather than a default scheme.
    EXPECT_FALSE(DesktopAppearance::fromBackground(QImage()));
}

TEST(PanelAppearance, ThePanelsColourIsWhatMostPixelsAroundTheIconShow) {
    // A dark panel, slightly dithered, with a light neighbour icon at the left and our own light
    // cup in the middle, which must not count.
    QImage area(38, 38, QImage::Format_RGB32);
    // A checkerboard of two close shades stands for dithering. No single exact colour covers the
    // panel, so near shades have to be counted together or either one accepted.
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            area.setPixelColor(
                x, y, (x + y) % 2 == 0 ? QColor(0x20, 0x20, 0x20) : QColor(0x22, 0x21, 0x20));
        }
    }
    QPainter painter(&area);
    // The ring around the icon has 38 * 38 - 26 * 26 = 768 pixels, and this strip takes 5 * 38 =
    // 190 of them, leaving 578 dark. A plain average of red would come to about 84, far from the
    // expected 33, so the majority has to decide.
    painter.fillRect(0, 0, 5, 38, QColor(0xf0, 0xf0, 0xf0));
    const QRect icon(6, 6, 26, 26);
    // These 676 white pixels outnumber the 578 dark ones, so the answer would turn out white if
    // the icon's own rectangle were counted.
    painter.fillRect(icon, Qt::white);
    // Ends painting before the image is read and copied below.
    painter.end();

    const auto colour = DesktopAppearance::panelColour(area, icon);
    ASSERT_TRUE(colour);
    // The tolerance of 1 accepts red from 0x20 to 0x22, that is, either shade of the dither or
    // their mean.
    EXPECT_NEAR(colour->red(), 0x21, 1);
    EXPECT_NEAR(colour->blue(), 0x20, 1);
    // Passes the colour on as a single-pixel image, which checks that panelColour's result leads
    // fromBackground to the right scheme.
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(*colour);
    EXPECT_EQ(DesktopAppearance::fromBackground(pixel)->scheme, ColorScheme::dark);

    // Nothing around the icon (a tray exactly its size, at the screen's corner): no answer.
    EXPECT_FALSE(DesktopAppearance::panelColour(area.copy(icon), QRect(0, 0, 26, 26)));
    EXPECT_FALSE(DesktopAppearance::panelColour(QImage(), icon));
}

// resolve picks one scheme from signals of differing reliability. The rows set signals against
// each other, so they fix the order of precedence as well as the meaning of each signal.
TEST(PanelAppearance, OnStatusNotifierHostsTheDesktopsBestSignalDecides) {
    QPalette lightPalette(Qt::black, QColor(0xf0, 0xf0, 0xf0));
    // The fallback palette is light, so a dark result in the rows below must come from a signal or
    // from the desktop's name, not from the palette.
    lightPalette.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    lightPalette.setColor(QPalette::WindowText, Qt::black);
    struct Case {
        const char* what;
        DesktopSignals hints;
        ColorScheme expected;
    };
    // The first value is the portal's colour-scheme preference: 1 asks for dark, 2 for light, and
    // 0 states none. After the desktop's name come KDE's window background, GTK's scheme and the
    // panel's own colour. In the first KDE row the dark background outranks both a portal value of
    // 2 and a light GTK scheme.
    const Case cases[] = {
        {"GNOME's top bar is dark even with a light scheme",
         {2u, "GNOME", std::nullopt, std::nullopt, std::nullopt},
         ColorScheme::dark},
        {"also as one of several desktops",
         {std::nullopt, "ubuntu:GNOME", std::nullopt, std::nullopt, std::nullopt},
         ColorScheme::dark},
        {"KDE's dark colour scheme",
         {2u, "KDE", QColor(0x20, 0x23, 0x26), ColorScheme::light, std::nullopt},
         ColorScheme::dark},
        {"KDE's light colour scheme",
         {1u, "KDE", QColor(0xef, 0xf0, 0xf1), std::nullopt, std::nullopt},
         ColorScheme::light},
        {"KDE without a colour scheme: the portal",
         {1u, "KDE", std::nullopt, std::nullopt, std::nullopt},
         ColorScheme::dark},
        {"elsewhere the portal",
         {1u, "LXQt", std::nullopt, std::nullopt, std::nullopt},
         ColorScheme::dark},
        {"the portal's preference over GTK's",
         {2u, "sway", std::nullopt, ColorScheme::dark, std::nullopt},
         ColorScheme::light},
        {"a portal without a preference: GTK's settings",
         {0u, "sway", std::nullopt, ColorScheme::dark, std::nullopt},
         ColorScheme::dark},
        {"no portal: GTK's settings",
         {std::nullopt, "sway", std::nullopt, ColorScheme::dark, std::nullopt},
         ColorScheme::dark},
        {"and without them the palette",
         {std::nullopt, "", std::nullopt, std::nullopt, std::nullopt},
         ColorScheme::light},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopAppearance::resolve(c.hints, lightPalette).scheme, c.expected) << c.what;
    }
}

// look gives an appearance together with whether the cup needs an outline. The outline is for bars
// whose background cannot be known from the signals, where a plain cup might vanish.
TEST(PanelAppearance, WhereTheDesktopDoesNotDescribeItsBarTheCupIsOutlined) {
    QPalette lightPalette(Qt::black, QColor(0xf0, 0xf0, 0xf0));
    lightPalette.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    lightPalette.setColor(QPalette::WindowText, Qt::black);
    struct Case {
        const char* desktop;
        std::optional<ColorScheme> gtk;
        bool outlined;
        ColorScheme expected;
    };
    // The portal, KDE's background and the panel's colour are unset in these rows, so only the
    // desktop's name and GTK's scheme vary. Outlined rows expect dark even when GTK says light,
    // while XFCE follows GTK and, without it, the light palette.
    const Case cases[] = {
        // waybar and swaybar style themselves, whatever GTK asks for: a light cup, rimmed.
        {"sway", std::nullopt, true, ColorScheme::dark},
        {"sway", ColorScheme::light, true, ColorScheme::dark},
        {"Hyprland", ColorScheme::dark, true, ColorScheme::dark},
        {"LXQt", std::nullopt, true, ColorScheme::dark},
        {"", std::nullopt, true, ColorScheme::dark},
        // Panels drawn in the GTK theme, GNOME's top bar and KDE's scheme are known.
        {"XFCE", std::nullopt, false, ColorScheme::light},
        {"XFCE", ColorScheme::dark, false, ColorScheme::dark},
        {"MATE", ColorScheme::dark, false, ColorScheme::dark},
        {"ubuntu:GNOME", std::nullopt, false, ColorScheme::dark},
        {"KDE", std::nullopt, false, ColorScheme::light},
    };
    for (const auto& c : cases) {
        const auto look = DesktopAppearance::look(
            {std::nullopt, c.desktop, std::nullopt, c.gtk, std::nullopt}, lightPalette);
        EXPECT_EQ(look.outlined, c.outlined) << c.desktop;
        EXPECT_EQ(look.appearance.scheme, c.expected) << c.desktop;
    }
    // LXQt's panel given a colour of its own is described by it.
    const auto lxqt = DesktopAppearance::look(
        {std::nullopt, "LXQt", std::nullopt, std::nullopt, ColorScheme::light}, lightPalette);
    // Everything equals the outlined LXQt row except the last signal, the panel's own colour.
    // Having it removes the need for an outline and sets the scheme.
    EXPECT_FALSE(lxqt.outlined);
    EXPECT_EQ(lxqt.appearance.scheme, ColorScheme::light);
}

TEST(PanelAppearance, ReadsTheColourXfceAndMateGiveTheirPanel) {
    // Builds settings for two panels and lays `extra` over them. Panel 1 has a light solid colour
    // and panel 2, which holds the tray, has none, so a light result reveals that the first panel
    // was read.
    const auto xfce = [](QVariantMap extra) {
        // Two panels; the tray is on the second.
        QVariantMap properties{
            {"/panels", QVariantList{1, 2}},
            {"/panels/panel-1/plugin-ids", QVariantList{1, 2}},
            {"/panels/panel-2/plugin-ids", QVariantList{3, 4}},
            {"/plugins/plugin-1", "whiskermenu"},
            {"/plugins/plugin-3", "clock"},
            {"/plugins/plugin-4", "systray"},
            {"/panels/panel-1/background-style", 1u},
            {"/panels/panel-1/background-rgba", QVariantList{0.9, 0.9, 0.9, 1.0}},
        };
        // Inserting a map replaces the values of keys already present. The row that turns plugin-4
        // into a clock relies on this to leave no tray plugin on either panel.
        properties.insert(extra);
        return PanelBackground::xfcePanel(properties);
    };
    // Red, green, blue and opacity, each from 0 to 1. The opacity matters: the same colour at 0.2
    // gives no answer, because what lies behind the panel would then determine its look.
    const QVariantList dark{0.125, 0.125, 0.125, 1.0};
    EXPECT_EQ(xfce({}), std::nullopt) << "the tray's panel is drawn in the theme";
    EXPECT_EQ(
        xfce({{"/panels/panel-2/background-style", 1u}, {"/panels/panel-2/background-rgba", dark}}),
        ColorScheme::dark);
    EXPECT_EQ(xfce({{"/panels/panel-2/background-style", 1u},
                    {"/panels/panel-2/background-rgba", QVariantList{0.125, 0.125, 0.125, 0.2}}}),
              std::nullopt)
        << "mostly see-through";
    // The colour is still stored but style 2 does not use it, so the style has to be checked
    // before the colour is believed.
    EXPECT_EQ(
        xfce({{"/panels/panel-2/background-style", 2u}, {"/panels/panel-2/background-rgba", dark}}),
        std::nullopt)
        << "an image";
    // Panel 2 has no background style here, so the general dark-mode switch decides.
    EXPECT_EQ(xfce({{"/panels/dark-mode", true}}), ColorScheme::dark) << "the theme's dark variant";
    EXPECT_EQ(xfce({{"/plugins/plugin-4", "clock"}}), ColorScheme::light)
        << "no tray plugin: the first panel";
    // Without any settings there are no panels to look up, and the result is no answer.
    EXPECT_EQ(PanelBackground::xfcePanel({}), std::nullopt);

    // Both arguments are settings as printed text, with the single quotes included, so these must
    // be stripped before parsing. The first is the background's type, and the colour counts only
    // when that is 'color'. The hexadecimal, rgb and rgba forms are all accepted.
    EXPECT_EQ(PanelBackground::matePanel("'color'", "'rgba(32,32,32,1)'"), ColorScheme::dark);
    EXPECT_EQ(PanelBackground::matePanel("'color'", "'#efefef'"), ColorScheme::light);
    EXPECT_EQ(PanelBackground::matePanel("'color'", "'rgb(20,30,40)'"), ColorScheme::dark);
    EXPECT_EQ(PanelBackground::matePanel("'color'", "'rgba(32,32,32,0.1)'"), std::nullopt);
    EXPECT_EQ(PanelBackground::matePanel("'none'", "'#202020'"), std::nullopt);
    // Text that does not parse as a colour gives no answer, not a default such as black, which
    // would wrongly read as a dark panel.
    EXPECT_EQ(PanelBackground::matePanel("'color'", "'not a colour'"), std::nullopt);
    EXPECT_EQ(PanelBackground::matePanel("", ""), std::nullopt);
    // Returns the matching entry of a printed list without its quotes, or an empty string when the
    // list has no notification area.
    EXPECT_EQ(PanelBackground::mateNotificationArea(
                  "['menu-bar', 'notification-area', 'clock', 'show-desktop']"),
              "notification-area");
    EXPECT_EQ(PanelBackground::mateNotificationArea("['menu-bar', 'clock']"), "");

    QTemporaryDir folder;
    // Writes a two-panel configuration and reads it back. The argument holds extra keys for
    // panel2, the one with the tray, as key=value pairs separated by semicolons; panel1 is light,
    // so reading the wrong panel would show.
    const auto lxqt = [&](const QString& panel2) {
        const QString path = folder.filePath(QStringLiteral("panel.conf"));
        // QSettings keeps the keys a file already has. Without the removal, the opacity written by
        // one call would still be there in the next.
        QFile::remove(path);
        {
            // The inner scope matters: destroying the QSettings object writes its pending values
            // to disk before lxqtPanel opens the file.
            QSettings conf(path, QSettings::IniFormat);
            conf.setValue("panels", QStringList{"panel1", "panel2"});
            conf.setValue("panel1/plugins", QStringList{"mainmenu", "taskbar"});
            conf.setValue("panel1/background-color", "#efefef");
            conf.setValue("panel2/plugins", QStringList{"statusnotifier", "worldclock"});
            // "background-color=#202020;opacity=30" becomes two keys under panel2. Skipping empty
            // parts lets an empty argument add none; otherwise parts[1] would be read from a line
            // that has no equals sign.
            for (const auto& line : panel2.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const auto parts = line.split(QLatin1Char('='));
                conf.setValue("panel2/" + parts[0], parts[1]);
            }
        }
        return PanelBackground::lxqtPanel(path);
    };
    EXPECT_EQ(lxqt("background-color=#202020"), ColorScheme::dark) << "the tray's panel";
    EXPECT_EQ(lxqt(""), std::nullopt) << "drawn in the theme";
    // An opacity of 30 leaves the panel mostly see-through, and in the next check an image covers
    // the colour; in both cases the dark colour must not be reported.
    EXPECT_EQ(lxqt("background-color=#202020;opacity=30"), std::nullopt);
    EXPECT_EQ(lxqt("background-color=#202020;background-image=/a.png"), std::nullopt);
    {
        // As the panel's own dialog writes it: a serialised colour.
        const QString path = folder.filePath(QStringLiteral("dialog.conf"));
        QSettings conf(path, QSettings::IniFormat);
        conf.setValue("panels", QStringList{"panel1"});
        conf.setValue("panel1/background-color", QColor(0xf0, 0xf0, 0xf0));
        // The settings object is still alive when the file is read below, so its values have to be
        // written out explicitly. No plugins are listed here, yet the only panel's colour is still
        // expected.
        conf.sync();
        EXPECT_EQ(PanelBackground::lxqtPanel(path), ColorScheme::light);
    }
    EXPECT_EQ(PanelBackground::lxqtPanel(folder.filePath(QStringLiteral("missing.conf"))),
              std::nullopt);

    // The panel's own colour wins over GTK's look on XFCE and MATE.
    QPalette palette;
    // GTK and the panel contradict each other in both checks, once in each direction, so neither a
    // fixed answer nor GTK's scheme could pass.
    EXPECT_EQ(
        DesktopAppearance::resolve(
            {std::nullopt, "XFCE", std::nullopt, ColorScheme::light, ColorScheme::dark}, palette)
            .scheme,
        ColorScheme::dark);
    EXPECT_EQ(
        DesktopAppearance::resolve(
            {std::nullopt, "MATE", std::nullopt, ColorScheme::dark, ColorScheme::light}, palette)
            .scheme,
        ColorScheme::light);
}

// These filters decide which settings changes are worth a fresh look at the panel. A missed one
// leaves the cup in the old colours; accepting too much only causes needless work.
TEST(PanelAppearance, HearsTheSettingsThatGiveAPanelAnotherLook) {
    const struct {
        const char* channel;
        const char* property;
        bool matters;
    } xfconf[] = {
        {"xfce4-panel", "/panels/panel-1/background-rgba", true},
        {"xfce4-panel", "/panels/panel-2/background-style", true},
        {"xfce4-panel", "/plugins/plugin-5/show-frame", false},
        {"xsettings", "/Net/ThemeName", true},
        {"xsettings", "/Gtk/FontName", false},
        {"xfwm4", "/general/theme", false},
    };
    for (const auto& c : xfconf) {
        EXPECT_EQ(PanelSettingsWatch::xfconfChangeMatters(QString::fromLatin1(c.channel),
                                                          QString::fromLatin1(c.property)),
                  c.matters)
            << c.channel << c.property;
    }
    // A change is reported as a prefix and the keys changed below it, so a setting's path is the
    // two joined. An empty key, or no keys at all, means the prefix itself changed.
    const struct {
        const char* prefix;
        QStringList keys;
        bool matters;
    } dconf[] = {
        {"/org/mate/panel/toplevels/top/background/color", {QString()}, true},
        {"/org/mate/panel/toplevels/top/background/", {"type", "color"}, true},
        {"/org/mate/", {"panel/toplevels/bottom/background/color"}, true},
        {"/org/mate/desktop/interface/gtk-theme", {}, true},
        {"/org/gnome/desktop/interface/", {"color-scheme"}, true},
        {"/org/mate/", {QString()}, true},  // a reset of all of MATE's settings
        {"/org/mate/terminal/", {"profiles/default/font"}, false},
        {"/org/gnome/desktop/input-sources/", {"sources"}, false},
    };
    // One matching key among several is enough: for the prefix ending in background/, the keys
    // "type" and "color" arrive as one change.
    for (const auto& c : dconf) {
        EXPECT_EQ(PanelSettingsWatch::dconfChangeMatters(QString::fromLatin1(c.prefix), c.keys),
                  c.matters)
            << c.prefix;
    }
}

// GTK's settings can ask for dark either through a switch or through the theme's name. Where
// neither does, the result is no answer rather than light, which leaves later signals free to
// decide.
TEST(PanelAppearance, ReadsWhatGtksSettingsAskFor) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* contents;
        std::optional<ColorScheme> expected;
    } files[] = {
        {"[Settings]\ngtk-application-prefer-dark-theme=true\n", ColorScheme::dark},
        {"[Settings]\ngtk-application-prefer-dark-theme = 1\n", ColorScheme::dark},
        {"[Settings]\ngtk-theme-name=Adwaita-dark\n", ColorScheme::dark},
        {"[Settings]\ngtk-theme-name = \"Arc-Dark-solid\"\n", ColorScheme::dark},
        {"[Settings]\ngtk-application-prefer-dark-theme=false\ngtk-theme-name=Adwaita\n",
         std::nullopt},
        {"[Other]\ngtk-application-prefer-dark-theme=true\n", std::nullopt},
        {"gtk-application-prefer-dark-theme=true\n", std::nullopt},  // outside [Settings]
    };
    for (const auto& f : files) {
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QFile file(path);
        // Each round reuses the same path, and truncating discards the longer contents an earlier
        // round may have left.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(f.contents);
        // Closing flushes the buffered text, so the reader, which opens the file by its path,
        // finds all of it.
        file.close();
        EXPECT_EQ(GtkSettings::fromSettingsIni(path), f.expected) << f.contents;
    }
    EXPECT_EQ(GtkSettings::fromSettingsIni(dir.filePath(QStringLiteral("missing.ini"))),
              std::nullopt);

    // As `gsettings get` prints them; an unset key prints its default.
    EXPECT_EQ(GtkSettings::fromGnomeInterface("'prefer-dark'", "'Adwaita'"), ColorScheme::dark);
    EXPECT_EQ(GtkSettings::fromGnomeInterface("'default'", "'Yaru-dark'"), ColorScheme::dark);
    // An explicit wish for light gives light, whereas 'default' with an ordinary theme name, in
    // the next check, gives no answer.
    EXPECT_EQ(GtkSettings::fromGnomeInterface("'prefer-light'", "'Adwaita'"), ColorScheme::light);
    EXPECT_EQ(GtkSettings::fromGnomeInterface("'default'", "'Adwaita'"), std::nullopt);
    EXPECT_EQ(GtkSettings::fromGnomeInterface("", ""), std::nullopt);
    EXPECT_FALSE(GtkSettings::isDarkThemeName("Darkroom"));
}

TEST(PanelAppearance, ReadsTheWindowBackgroundOfKdesColourScheme) {
    QTemporaryDir folder;
    // Replaces the file's contents and returns its path. QFile closes, and so flushes, when the
    // lambda ends, before the caller's function reads the path. EXPECT is used because a failing
    // ASSERT returns without a value, which a lambda returning a string cannot do.
    const auto write = [&](const QByteArray& text) {
        const QString path = folder.filePath(QStringLiteral("kdeglobals"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    };
    // BackgroundNormal occurs in two groups, with View's white first. Expecting 32, 35, 38 shows
    // that the group is respected and that the key is found after another one in it.
    EXPECT_EQ(DesktopAppearance::kdeWindowBackground(
                  write("[Colors:View]\nBackgroundNormal=255,255,255\n"
                        "[Colors:Window]\nForegroundNormal=1,2,3\nBackgroundNormal=32,35,38\n")),
              QColor(32, 35, 38));
    // View's background must not stand in for the missing window colour.
    EXPECT_FALSE(DesktopAppearance::kdeWindowBackground(
        write("[Colors:View]\nBackgroundNormal=255,255,255\n")));
    // Three numbers are required here; a colour name is refused even though QColor would
    // understand it.
    EXPECT_FALSE(
        DesktopAppearance::kdeWindowBackground(write("[Colors:Window]\nBackgroundNormal=red\n")));
    EXPECT_FALSE(DesktopAppearance::kdeWindowBackground(folder.filePath("missing")));
}

// The arguments are the X11 display, the Wayland display and the platform already chosen. Wayland
// is named only when the second stands alone; an empty result means nothing should be overridden.
// Null and empty strings count alike as unset.
TEST(GraphicalSessionTest, OnlyAPureWaylandSessionIsSentToTheWaylandPlatform) {
    EXPECT_EQ(platformPluginFor(nullptr, "wayland-0", nullptr), "wayland");
    EXPECT_EQ(platformPluginFor("", "wayland-0", ""), "wayland");
    // With XWayland too, or a platform the person chose, the toolkit's own choice stands.
    EXPECT_EQ(platformPluginFor(":0", "wayland-0", nullptr), "");
    // No X11 display is present, which would otherwise lead to "wayland", so this isolates the
    // rule that an explicit choice is respected.
    EXPECT_EQ(platformPluginFor(nullptr, "wayland-0", "xcb"), "");
    EXPECT_EQ(platformPluginFor(":0", nullptr, nullptr), "");
}

}  // namespace
}  // namespace wakecup::linux_backend
