// SPDX-License-Identifier: MIT
#include "app/settings/SettingsPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QStringList>
#include <QTest>
#include <QTextLayout>
#include <cmath>

#include "app/LinuxWording.h"
#include "app/settings/ApplicationIcon.h"
#include "app/settings/CupSymbolWidget.h"
#include "platform/linux/desktop/LineBreaks.h"
#include "support/LabelLines.h"
#include "wakecup/ContentView.h"

namespace wakecup::linux_backend {
namespace {

// Shows the settings panel through Qt and measures the result: positions, line wrapping, fonts,
// colours and painted pixels, then how its window opens, closes and takes new content. The panel
// tests rely on elements() holding the symbol, the title and the help text in that order, with the
// version line kept apart. Geometry is read after the panel is shown and events are processed,
// since the layout is settled by then. The constants are the expected distances and the greatest
// width of the help text.
constexpr int padding = 28;
constexpr int spacing = 12;
constexpr int helpWidth = 260;

// Built at the first call and shared by reference from then on. Tests that need other texts change
// a copy, so one test cannot alter what another sees.
const Wording& wording() {
    static const Wording onLinux = linuxWording("/usr/libexec/wakecup/wakecup-lid");
    return onLinux;
}

// Lines of `label`'s text as its own wrapping lays them out in its width.
std::vector<double> lineWidths(const QLabel& label) {
    // QLabel does not tell where its lines break, so the text is laid out again with the same
    // font, alignment and width.
    QTextLayout layout(label.text(), label.font());
    QTextOption option(label.alignment());
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    std::vector<double> widths;
    layout.beginLayout();
    // createLine() returns an invalid line once the text is used up, which ends the loop. Each
    // line needs its width before the next is created, because the width decides how much text it
    // takes.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.contentsRect().width());
        // The natural width covers the text actually on the line. The line's plain width would be
        // the full label width every time.
        widths.push_back(line.naturalTextWidth());
    }
    layout.endLayout();
    return widths;
}

// GoogleTest makes a new fixture for each test, so every test starts with its own panel, already
// shown and laid out.
class SettingsPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        panel.show();
        QApplication::processEvents();
    }

    SettingsPanel panel{ContentView::body(wording())};
};

TEST_F(SettingsPanelTest, ShowsSymbolTitleAndHelpInOneColumn) {
    const auto& elements = panel.elements();
    // Stops the test here if the count is wrong, as the indexing below would otherwise run past
    // the end.
    ASSERT_EQ(elements.size(), 3U);
    ASSERT_NE(dynamic_cast<CupSymbolWidget*>(elements[0]), nullptr);
    const auto* title = qobject_cast<QLabel*>(elements[1]);
    const auto* help = qobject_cast<QLabel*>(elements[2]);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(title->text(), "wakecup");
    // The label's text is not compared directly; unbrokenText() first brings it back to the plain
    // wording.
    EXPECT_EQ(unbrokenText(help->text()).toStdString(), wording().helpText);

    // Top to bottom with 12 points between children and 28 around the column.
    EXPECT_EQ(elements[0]->y(), padding);
    for (std::size_t i = 1; i < elements.size(); ++i) {
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the edge.
        // The symbol starts at 28 and is 42 high, so its bottom is 69 and the title belongs at 69
        // + 1 + 12 = 82.
        EXPECT_EQ(elements[i]->y(), elements[i - 1]->geometry().bottom() + 1 + spacing) << i;
    }
    // The version closes the column, in the help text's secondary colour.
    const QLabel* version = panel.versionLine();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Version " WAKECUP_PROJECT_VERSION));
    EXPECT_EQ(version->y(), elements[2]->geometry().bottom() + 1 + spacing);
    EXPECT_EQ(version->palette().color(QPalette::WindowText),
              help->palette().color(QPalette::WindowText));
    EXPECT_EQ(panel.height(), version->geometry().bottom() + 1 + padding);
    int widest = 0;
    for (const QWidget* element : elements) {
        widest = std::max(widest, element->width());
    }
    // The version line is not among the elements, so it does not count towards the widest. With a
    // help label of the full 260 the panel is 260 + 56 = 316 wide.
    EXPECT_EQ(panel.width(), widest + 2 * padding);
}

TEST_F(SettingsPanelTest, CentresEveryChild) {
    for (const QWidget* element : panel.elements()) {
        const double centre = element->x() + element->width() / 2.0;
        // Positions are whole numbers, so a child can be half a unit off. An element 52 wide in a
        // panel 315 wide has its centre at 157 or 158, against 157.5.
        EXPECT_NEAR(centre, panel.width() / 2.0, 1.0) << element->metaObject()->className();
    }
}

TEST_F(SettingsPanelTest, WrapsTheHelpTextWithin260PointsWithCentredLines) {
    const auto* help = qobject_cast<QLabel*>(panel.elements()[2]);
    ASSERT_NE(help, nullptr);
    EXPECT_LE(help->width(), helpWidth);
    EXPECT_TRUE(help->alignment() & Qt::AlignHCenter);
    const auto widths = lineWidths(*help);
    // At least two lines means that wrapping took place; a text that fits on one line would meet
    // the width limit without showing anything.
    EXPECT_GE(widths.size(), 2U);
    for (const double width : widths) {
        EXPECT_LE(width, helpWidth);
    }
    // All lines are shown: the label is as tall as its lines.
    const QRect lines = help->fontMetrics().boundingRect(QRect(0, 0, 10000, 10000),
                                                         help->alignment(), help->text());
    EXPECT_GE(help->height(), lines.height());
    EXPECT_EQ(help->font().pixelSize(), 12);
    EXPECT_EQ(help->font().weight(), QFont::Normal);
}

// Each help line wraps at spaces only: a package name such as
// gnome-shell-extension-appindicator is never split at its hyphens.
TEST(SettingsPanelHelpLine, WrapsAtSpacesOnlyOnEveryKindOfTray) {
    // The help text depends on what the tray can do, so each kind brings a different text to wrap.
    for (const auto gestures : {TrayGestures::clickHoldRightClick, TrayGestures::clickRightClick,
                                TrayGestures::menuOnClick, TrayGestures::none}) {
        auto shown = wording();
        shown.helpText = helpLine(wording(), gestures);
        SettingsPanel panel(ContentView::body(shown));
        panel.show();
        QApplication::processEvents();
        const auto* help = qobject_cast<QLabel*>(panel.elements()[2]);
        ASSERT_NE(help, nullptr);
        const auto lines = test::laidOutLines(*help);
        EXPECT_GE(lines.size(), 2U) << shown.helpText;
        QStringList joined;
        for (const auto& line : lines) {
            joined << line;
            EXPECT_LE(help->fontMetrics().horizontalAdvance(line), helpWidth) << line.toStdString();
        }
        // Joining the lines with single spaces must give back the exact text, so every break
        // replaced one space and nothing was lost. A break after a hyphen would show up as "gnome-
        // shell".
        EXPECT_EQ(joined.join(QLatin1Char(' ')).toStdString(), shown.helpText);
    }
}

TEST_F(SettingsPanelTest, TitleAndSymbolKeepTheirNaturalSizes) {
    const auto* title = qobject_cast<QLabel*>(panel.elements()[1]);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font().pixelSize(), 17);
    EXPECT_EQ(title->font().weight(), QFont::DemiBold);
    // Equal to the size hint means that the layout neither stretched nor squeezed the title to the
    // column.
    EXPECT_EQ(title->size(), title->sizeHint());
    EXPECT_FALSE(title->wordWrap());
    EXPECT_EQ(panel.elements()[0]->size(), QSize(52, 42));
}

TEST_F(SettingsPanelTest, HelpTextIsSecondaryAndTheSymbolIsOrange) {
    const auto* title = qobject_cast<QLabel*>(panel.elements()[1]);
    const auto* help = qobject_cast<QLabel*>(panel.elements()[2]);
    const QColor primary = title->palette().color(QPalette::WindowText);
    const QColor secondary = help->palette().color(QPalette::WindowText);
    EXPECT_EQ(primary.alpha(), 255);
    EXPECT_LT(secondary.alpha(), 160);
    // rgb() leaves the alpha out, so this compares the colour alone. The help text is the title's
    // colour made more transparent, not a different one.
    EXPECT_EQ(secondary.rgb(), primary.rgb());

    // Paint the panel and count the symbol's orange pixels inside and outside its frame.
    const QImage image = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect frame = panel.elements()[0]->geometry();
    const QColor orange =
        static_cast<const CupSymbolWidget*>(panel.elements()[0])->color();  // NOLINT
    int inside = 0;
    int outside = 0;
    // A grabbed image can have more pixels than the panel has points on a high-density screen. At
    // a scale of 2, pixel 101 maps back to point 50.
    const double scale = image.width() / static_cast<double>(panel.width());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Only exact matches count. Blended pixels along the smooth edges of the symbol are
            // left out of both totals.
            if (QColor(image.pixel(x, y)) != orange) {
                continue;
            }
            const QPoint point(static_cast<int>(x / scale), static_cast<int>(y / scale));
            ++(frame.contains(point) ? inside : outside);
        }
    }
    // The area is scaled twice, once for each direction. The 52 by 42 frame has 2184 points, so
    // more than 728 pixels must be orange at scale 1, and more than 2912 at scale 2.
    EXPECT_GT(inside, frame.width() * frame.height() * scale * scale / 3);
    EXPECT_EQ(outside, 0);
}

TEST(CupSymbolWidget, ScalesWithTheFontSizeAndStaysInItsBox) {
    // The argument sets the height and the width follows: 21 gives 26 by 21, just as the panel's
    // symbol is 52 wide at a height of 42.
    EXPECT_EQ(CupSymbolWidget(21).sizeHint(), QSize(26, 21));
    const QRectF bounds = CupSymbolWidget::symbolPath().boundingRect();
    const QRectF box(QPointF(0, 0), CupSymbolWidget::designSize());
    EXPECT_TRUE(box.contains(bounds));
    // Lying inside the box would also hold for a tiny or empty path, so the shape must fill over
    // nine tenths of the width and eight tenths of the height.
    EXPECT_GT(bounds.width(), box.width() * 0.9);
    EXPECT_GT(bounds.height(), box.height() * 0.8);
}

TEST(SettingsWindow, OpensOnceAndComesBackWithoutEndingTheProgram) {
    SettingsWindow window(ContentView::body(wording()));
    // No panel exists until the first show(), so a window object alone costs no widgets.
    EXPECT_EQ(window.panel(), nullptr);
    window.show();
    QApplication::processEvents();
    SettingsPanel* panel = window.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isWindow());
    EXPECT_EQ(panel->windowTitle(), "wakecup Settings");
    // Qt may end the program when the last window with this attribute closes. With the attribute
    // off, closing the settings does not count towards that.
    EXPECT_FALSE(panel->testAttribute(Qt::WA_QuitOnClose));

    panel->close();
    EXPECT_FALSE(panel->isVisible());
    window.show();
    // The same panel is expected back because no events ran after close(), so a deferred deletion
    // has not been carried out.
    EXPECT_EQ(window.panel(), panel);
    EXPECT_TRUE(panel->isVisible());
}

TEST(SettingsWindow, NewContentShowsAtTheNextOpeningNeverUnderAnOpenWindow) {
    SettingsWindow window(ContentView::body(wording()));
    auto menuHost = wording();
    menuHost.helpText = menuHost.menuHostHelpText;
    // Looks the panel up at each call, since the one on screen at the end need not be the one
    // first opened.
    const auto helpShown = [&window] {
        return unbrokenText(qobject_cast<QLabel*>(window.panel()->elements()[2])->text())
            .toStdString();
    };
    window.show();
    window.setContent(ContentView::body(menuHost));
    EXPECT_EQ(helpShown(), wording().helpText);  // open: left as it is
    window.panel()->close();
    // The content is given again after closing, so the last check does not depend on what became
    // of the content offered while the window was open.
    window.setContent(ContentView::body(menuHost));
    window.show();
    ASSERT_NE(window.panel(), nullptr);
    EXPECT_EQ(helpShown(), wording().menuHostHelpText);
    // Guards the checks above: if both texts were equal, they would hold even if the content never
    // changed.
    EXPECT_NE(wording().menuHostHelpText, wording().helpText);
}

// One cup: the window icon is the application icon's SVG at every size, built in where no icon
// theme has it.
TEST(ApplicationIcon, IsTheInstalledSvgAtEverySize) {
    const QIcon icon = applicationIcon();
    QImageReader svg(QStringLiteral(WAKECUP_APP_ICON_SVG));
    // Qt reads SVG through a plugin. Without it there is no reference image, so the test is
    // skipped instead of failing.
    if (!svg.canRead()) {
        GTEST_SKIP() << "no SVG image plugin here to compare with";
    }
    for (const int side : {16, 32, 48, 256}) {
        SCOPED_TRACE(side);
        // A fresh reader for each size, with the size set before read(), so the drawing is
        // rendered at that size and not shrunk from a larger picture.
        QImageReader reader(QStringLiteral(WAKECUP_APP_ICON_SVG));
        reader.setScaledSize(QSize(side, side));
        const QImage expected = reader.read().convertToFormat(QImage::Format_ARGB32);
        const QImage shown =
            icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        // The loops below address both images up to side, so a wrong size has to stop the test
        // here.
        ASSERT_EQ(shown.size(), QSize(side, side));
        int differing = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const QColor a = shown.pixelColor(x, y);
                const QColor b = expected.pixelColor(x, y);
                // Adds 1 when the red and alpha differences together exceed 24. Differences of 10
                // and 10 are let through, while 20 and 10 count as one differing pixel.
                differing += std::abs(a.red() - b.red()) + std::abs(a.alpha() - b.alpha()) > 24;
            }
        }
        // One pixel in a hundred may differ, rounded down: 2 at size 16, 10 at 32, 23 at 48 and
        // 655 at 256.
        EXPECT_LE(differing, side * side / 100);
    }
}

TEST(SettingsWindow, EscapeAndControlWClose) {
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_W, Qt::ControlModifier}}) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        // Each key gets its own window, so the second round does not start from a panel the first
        // one closed.
        SettingsWindow window(ContentView::body(wording()));
        window.show();
        SettingsPanel* panel = window.panel();
        ASSERT_NE(panel, nullptr);
        panel->activateWindow();
        // Activation is asynchronous, so the keys are sent once the window system has made the
        // panel active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
        // Another key leaves it open.
        QTest::keyClick(panel, Qt::Key_Q, Qt::ControlModifier);
        // Being open at this point ties the closing below to the key under test.
        EXPECT_TRUE(panel->isVisible());
        QTest::keyClick(panel, key, modifiers);
        EXPECT_FALSE(panel->isVisible());
    }
}

}  // namespace
}  // namespace wakecup::linux_backend
