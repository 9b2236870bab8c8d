// SPDX-License-Identifier: MIT
// wakecup-icon: renders the status icon to PNG files.
//
//   wakecup-icon render [options] -o FILE   one frame of one transition
//   wakecup-icon sheet [--scale N] -o FILE  every transition at several moments, light and dark
//   wakecup-icon app-icon SVG SIZE FILE     the application icon at SIZE x SIZE pixels

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/icon/DrawListPainter.h"
#include "wakecup/icon/StatusIconModel.h"
#include "wakecup/icon/StatusIconView.h"

namespace {

using wakecup::SleepState;
using wakecup::StatusIconModel;
using wakecup::StatusIconView;
namespace platform = wakecup::platform;

// The hosting box of the status item, in points.
constexpr platform::Size kHostSize{26, 26};

// The three inputs of StatusIconModel::update(). The transitions in contactSheet() fill them by
// position, so the member order matters: {Mode::keepAwake, false, true} is Keep Awake with a timer
// and without lid sleep.
struct IconState {
    SleepState::Mode mode = SleepState::Mode::off;
    bool isLidSleepActive = false;
    bool hasTimer = false;
};

// Both ends of a switch. The label is drawn by contactSheet() alone; the render command leaves it
// empty.
struct Transition {
    IconState from;
    IconState to;
    std::string label;
};

// The icon `seconds` after switching from `from` (long settled) to `to`.
QImage renderTransition(const Transition& transition, double seconds,
                        const platform::Appearance& appearance, double scale) {
    // A clock moved by hand, which the model and the view both read by reference, so a frame
    // depends on the arguments and not on how long drawing takes. It is declared first so that it
    // outlives both of them.
    platform::Date now{};
    auto model = std::make_shared<StatusIconModel>([&now] { return now; });
    StatusIconView view(model, [&now] { return now; });
    model->update(transition.from.mode, transition.from.isLidSleepActive, transition.from.hasTimer);
    now += platform::Seconds(10);
    view.render(kHostSize, now, appearance);  // let the first change settle
    // The change has to be made before the clock moves on: it happens at 10 s, and with `seconds`
    // at 0.3 the frame is taken at 10.3 s.
    model->update(transition.to.mode, transition.to.isLidSleepActive, transition.to.hasTimer);
    now += platform::Seconds(seconds);
    return wakecup::linux_backend::paintDrawList(view.render(kHostSize, now, appearance), scale);
}

// Exact, case-sensitive names; an empty text is absent too, which main() counts on when an option
// has no value.
std::optional<SleepState::Mode> parseMode(std::string_view text) {
    if (text == "off")
        return SleepState::Mode::off;
    if (text == "keepAwake")
        return SleepState::Mode::keepAwake;
    if (text == "keepAwakeClosedLid")
        return SleepState::Mode::keepAwakeClosedLid;
    return std::nullopt;
}

// Accepts a text only when all of it is one finite number, whatever the locale.
std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "2x" would pass as 2 without the
    // check of `end`. It also reads "inf" and "nan", which isfinite() turns away.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Returns the exit status for a wrong command line, so callers can write `return usage()`. Files
// that cannot be read or written give 1 instead.
int usage() {
    std::fputs(
        "usage: wakecup-icon render [--from MODE] [--mode MODE] [--lid] [--timer]\n"
        "                           [--appearance light|dark] [--time SECONDS] [--scale N] -o "
        "FILE\n"
        "       wakecup-icon sheet [--scale N] -o FILE\n"
        "       wakecup-icon app-icon SVG SIZE FILE\n"
        "MODE is off, keepAwake or keepAwakeClosedLid. render draws the icon SECONDS after\n"
        "switching from --from (settled; default off) to --mode; --lid and --timer apply to it.\n",
        stderr);
    return 2;
}

// The format is named, so the file is a PNG whatever its extension.
bool save(const QImage& image, const std::string& path) {
    if (!image.save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "wakecup-icon: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Lays out one panel per appearance, light above dark. Each panel has a header line with the
// times, then a row per transition with its label on the left and a column per moment.
QImage contactSheet(double scale) {
    using Mode = SleepState::Mode;
    const std::vector<Transition> transitions{
        {{Mode::off}, {Mode::keepAwake}, "Off \u2192 Keep Awake"},
        {{Mode::off}, {Mode::keepAwakeClosedLid}, "Off \u2192 Closed lid"},
        {{Mode::keepAwake}, {Mode::keepAwakeClosedLid}, "Keep Awake \u2192 Closed lid"},
        {{Mode::keepAwakeClosedLid}, {Mode::keepAwake}, "Closed lid \u2192 Keep Awake"},
        {{Mode::keepAwake}, {Mode::off}, "Keep Awake \u2192 Off"},
        {{Mode::keepAwakeClosedLid, true}, {Mode::off}, "Closed lid \u2192 Off"},
        {{Mode::keepAwakeClosedLid}, {Mode::keepAwakeClosedLid, true}, "Lid sleep disabled"},
        {{Mode::keepAwake}, {Mode::keepAwake, false, true}, "Timer set"},
    };
    // Closer together at the start, to show the first movement after a switch in more detail.
    const std::array moments{0.0, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 1.0};
    const std::array appearances{platform::Appearance::light(), platform::Appearance::dark()};

    // Each cell leaves 5 points around the icon. At scale 2 a cell is (26 + 10) * 2 = 72 pixels,
    // the label column 300 and the header 36, so a panel of 8 rows is 36 + 8 * 72 = 612 high and
    // the sheet with its 11 moments 300 + 11 * 72 = 1092 wide.
    const int cell = static_cast<int>(std::lround((kHostSize.width + 10) * scale));
    const int labelWidth = static_cast<int>(std::lround(150 * scale));
    const int header = static_cast<int>(std::lround(18 * scale));
    const int panelHeight = header + cell * static_cast<int>(transitions.size());
    const int width = labelWidth + cell * static_cast<int>(moments.size());
    // The pixels start out uninitialised; the two fillRect() calls below cover them all. The
    // factor 2 has to match the number of appearances.
    QImage sheet(width, panelHeight * 2, QImage::Format_ARGB32_Premultiplied);

    QPainter painter(&sheet);
    QFont font = painter.font();
    // Set in pixels, not points, so the text grows with `scale` and not with the screen's
    // resolution.
    font.setPixelSize(static_cast<int>(std::lround(11 * scale)));
    painter.setFont(font);
    for (std::size_t a = 0; a < appearances.size(); ++a) {
        const bool dark = appearances[a].scheme == platform::ColorScheme::dark;
        const int top = static_cast<int>(a) * panelHeight;
        painter.fillRect(0, top, width, panelHeight,
                         dark ? QColor(40, 40, 40) : QColor(236, 236, 236));
        painter.setPen(dark ? QColor(200, 200, 200) : QColor(60, 60, 60));
        painter.drawText(QRect(4, top, labelWidth - 4, header), Qt::AlignVCenter,
                         dark ? "dark" : "light");
        for (std::size_t m = 0; m < moments.size(); ++m) {
            painter.drawText(QRect(labelWidth + static_cast<int>(m) * cell, top, cell, header),
                             Qt::AlignCenter, QString::number(moments[m], 'f', 2) + " s");
        }
        for (std::size_t t = 0; t < transitions.size(); ++t) {
            // In the dark panel at scale 2, the third row starts at 612 + 36 + 2 * 72 = 792.
            const int y = top + header + static_cast<int>(t) * cell;
            painter.drawText(QRect(4, y, labelWidth - 4, cell), Qt::AlignVCenter,
                             QString::fromStdString(transitions[t].label));
            for (std::size_t m = 0; m < moments.size(); ++m) {
                // Every cell gets a new model and view, so no frame depends on the one drawn
                // before it.
                QImage icon = renderTransition(transitions[t], moments[m], appearances[a], scale);
                // With a higher ratio drawImage() would shrink the icon, while width() still
                // counts real pixels and the centring would be off. At ratio 1 an icon 52 pixels
                // wide sits 10 pixels inside a 72 pixel cell.
                icon.setDevicePixelRatio(1);
                const int x = labelWidth + static_cast<int>(m) * cell;
                painter.drawImage(x + (cell - icon.width()) / 2, y + (cell - icon.height()) / 2,
                                  icon);
            }
        }
    }
    return sheet;
}

// The application icon drawn from its SVG by Qt's own SVG image plugin, as the desktop and the
// program load it; fails where that plugin is missing.
int renderApplicationIcon(const char* svg, std::string_view sizeText, const char* output) {
    const auto size = parseNumber(sizeText);
    // Whole numbers from 1 to 1024: "64" passes, "64.5" fails the comparison with its floor. The
    // missing value is tested first, as the other tests read it.
    if (!size || *size < 1 || *size > 1024 || *size != std::floor(*size)) {
        std::fprintf(stderr, "wakecup-icon: not a size in pixels: %s\n",
                     std::string(sizeText).c_str());
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(svg));
    const int side = static_cast<int>(*size);
    // Must be set before read(), so the SVG is drawn at this size instead of being enlarged
    // afterwards.
    reader.setScaledSize(QSize(side, side));
    QImage image = reader.read();
    // A null image is how read() reports failure; the reader then holds the reason.
    if (image.isNull()) {
        std::fprintf(stderr,
                     "wakecup-icon: cannot read %s: %s (Qt's SVG image plugin: libqt6svg6 on "
                     "Debian 12, qt6-svg-plugins on 13)\n",
                     svg, qPrintable(reader.errorString()));
        return 1;
    }
    return save(image, output) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Drawing needs no display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        // Has to come before the application object, which picks its platform plugin when
        // constructed. A value set by the user is kept.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Needed for fonts and text. Qt takes its own options out of argc and argv here, so the
    // arguments are counted afterwards.
    QGuiApplication app(argc, argv);

    if (argc < 2) {
        return usage();
    }
    const std::string_view command = argv[1];
    if (command == "app-icon") {
        // Handled ahead of the option loop because its three arguments are positional; with the
        // program and command names they make 5.
        return argc == 5 ? renderApplicationIcon(argv[2], argv[3], argv[4]) : usage();
    }
    // Defaults for both commands: off to Keep Awake, light, one second after the switch, at scale
    // 2.
    Transition transition{{SleepState::Mode::off}, {SleepState::Mode::keepAwake}, ""};
    platform::Appearance appearance = platform::Appearance::light();
    double seconds = 1;
    double scale = 2;
    std::string output;

    for (int i = 2; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool hasValue = i + 1 < argc;
        const std::string_view value = hasValue ? argv[i + 1] : "";
        // Names the option through argv[i], so it has to be called before `i` moves on to the
        // value.
        auto fail = [&] {
            std::fprintf(stderr, "wakecup-icon: bad or missing value for %s\n", argv[i]);
            return 2;
        };
        if (option == "--lid") {
            transition.to.isLidSleepActive = true;
        } else if (option == "--timer") {
            transition.to.hasTimer = true;
        } else if (option == "--from" || option == "--mode") {
            const auto mode = parseMode(value);
            if (!hasValue || !mode)
                return fail();
            (option == "--from" ? transition.from : transition.to).mode = *mode;
            // Steps over the value, which would otherwise be read as the next option.
            ++i;
        } else if (option == "--appearance") {
            if (value == "light") {
                appearance = platform::Appearance::light();
            } else if (value == "dark") {
                appearance = platform::Appearance::dark();
            } else {
                return fail();
            }
            ++i;
        } else if (option == "--time") {
            const auto number = parseNumber(value);
            if (!hasValue || !number || *number < 0)
                return fail();
            seconds = *number;
            ++i;
        } else if (option == "--scale") {
            const auto number = parseNumber(value);
            // The upper limit bounds the image: at scale 16 the sheet is already 8736 x 9792
            // pixels.
            if (!hasValue || !number || *number <= 0 || *number > 16)
                return fail();
            scale = *number;
            ++i;
        } else if (option == "-o" || option == "--output") {
            if (!hasValue)
                return fail();
            output = value;
            ++i;
        } else {
            std::fprintf(stderr, "wakecup-icon: unknown option %s\n", argv[i]);
            return usage();
        }
    }
    // There is no default file, so both remaining commands need -o with a name that is not empty.
    if (output.empty()) {
        return usage();
    }
    if (command == "render") {
        return save(renderTransition(transition, seconds, appearance, scale), output) ? 0 : 1;
    }
    // Uses just the scale; the other options are checked but have no effect on the sheet.
    if (command == "sheet") {
        return save(contactSheet(scale), output) ? 0 : 1;
    }
    // An unknown command ends up here after its options were parsed, so a bad option is reported
    // first.
    return usage();
}
