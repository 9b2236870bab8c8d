// SPDX-License-Identifier: MIT
#include "app/settings/SettingsPanel.h"

#include "platform/linux/desktop/LineBreaks.h"

#include <malloc.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <type_traits>
#include <utility>

#include "app/Version.h"
#include "app/settings/CupSymbolWidget.h"
#include "platform/linux/ShownText.h"

namespace wakecup::linux_backend {
namespace {

// Builds the settings window from a VerticalStack: its children become a drawn cup or labels, with
// a version line below and, if a setting was given, a colour chooser. SettingsWindow creates the
// panel in show(), keeps it while it is open and removes it in a later turn of the event loop
// after a close. Its closed handler runs when that removal has destroyed the panel, and not if the
// panel was shown again first. Colours are derived from the palette and set again whenever it
// changes.
Qt::Alignment horizontalFlag(HorizontalAlignment alignment) {
    switch (alignment) {
        case HorizontalAlignment::leading:
            return Qt::AlignLeading;
        case HorizontalAlignment::center:
            return Qt::AlignHCenter;
        case HorizontalAlignment::trailing:
            return Qt::AlignTrailing;
    }
    return Qt::AlignHCenter;
}

// Keeps the family of the base font. The size is set in pixels, so the font DPI does not scale it,
// and rounded because setPixelSize() takes whole numbers.
QFont fontFor(const QFont& base, const Text& text) {
    QFont font = base;
    font.setPixelSize(static_cast<int>(std::lround(defaultPointSize(text.style))));
    font.setWeight(text.weight == FontWeight::semibold ? QFont::DemiBold : QFont::Normal);
    return font;
}

QString localized(const std::string& key) {
    return shownText(key);
}

// Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

}  // namespace

WrappingLabel::WrappingLabel(const QString& text, int maximumLineWidth, QWidget* parent)
    : QLabel(parent), source_(text), maximumLineWidth_(maximumLineWidth) {
    // Keeps characters such as '<' from being read as markup.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    breakLines();
}

// Starts from source_, not from text(), which already holds the breaks made for an earlier font.
void WrappingLabel::breakLines() {
    setText(breakAtSpaces(source_, QFontMetrics(font()), maximumLineWidth_));
}

void WrappingLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // SettingsPanel sets the font after construction, so the first breaks were measured with the
    // default font and are redone here. setText() does not change the font, so this does not call
    // itself again.
    if (event->type() == QEvent::FontChange) {
        breakLines();
    }
}

QSize WrappingLabel::sizeHint() const {
    // As wide as the longest line, within the maximum unless one word is wider.
    const QRect lines = QFontMetrics(font()).boundingRect(
        QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), alignment(), text());
    // boundingRect() covers the text alone; without the margins the last characters could be cut
    // off.
    return lines.size().grownBy(contentsMargins());
}

SettingsPanel::SettingsPanel(const VerticalStack& content, QWidget* parent)
    : QWidget(parent), content_(content) {
    auto* column = new QVBoxLayout(this);
    const int padding = static_cast<int>(std::lround(content_.padding));
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(static_cast<int>(std::lround(content_.spacing)));
    // Ties the panel to its layout's size hint: it cannot be resized by hand, but grows when the
    // colour row is added.
    column->setSizeConstraint(QLayout::SetFixedSize);

    for (const auto& element : content_.children) {
        QWidget* widget = std::visit(
            [this](const auto& item) -> QWidget* {
                using Item = std::decay_t<decltype(item)>;
                if constexpr (std::is_same_v<Item, SymbolImage>) {
                    // The one symbol the panel uses, drawn from our own paths.
                    return new CupSymbolWidget(item.pointSize, this);
                } else {
                    QLabel* label = nullptr;
                    if (item.maxWidth) {
                        label =
                            new WrappingLabel(localized(item.key),
                                              static_cast<int>(std::floor(*item.maxWidth)), this);
                    } else {
                        label = new QLabel(localized(item.key), this);
                        label->setTextFormat(Qt::PlainText);
                    }
                    label->setAlignment(horizontalFlag(item.multilineAlignment) | Qt::AlignTop);
                    label->setFont(fontFor(label->font(), item));
                    return label;
                }
            },
            element);
        column->addWidget(widget, 0, horizontalFlag(content_.alignment));
        // The cup is added as well, so that elements_[i] always belongs to content_.children[i];
        // applyColors() walks both by one index.
        elements_.push_back(widget);
    }
    versionLine_ = new QLabel(
        QCoreApplication::translate("SettingsPanel", "Version %1").arg(QLatin1String(kVersion)),
        this);
    versionLine_->setTextFormat(Qt::PlainText);
    versionLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(versionLine_, 0, horizontalFlag(content_.alignment));
    // Comes last because it needs the finished element list and versionLine_.
    applyColors();
}

// The labels carry colours set explicitly, which would stay as they are when the desktop turns
// dark or light.
void SettingsPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

void SettingsPanel::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted() && closed_) {
        closed_();
    }
}

void SettingsPanel::applyColors() {
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        const auto* text = std::get_if<Text>(&content_.children[i]);
        auto* label = qobject_cast<QLabel*>(elements_[i]);
        // The cup is no text and picks its own colour when it paints.
        if (text == nullptr || label == nullptr) {
            continue;
        }
        QColor color = palette().color(QPalette::WindowText);
        if (text->foreground == ForegroundStyle::secondary) {
            // Secondary text: the primary colour, half transparent.
            color.setAlphaF(isDark(palette()) ? 0.55F : 0.5F);
        } else if (text->foreground == ForegroundStyle::orange) {
            // The same two values as in CupSymbolWidget::color(); change them together, or orange
            // text and cup no longer match.
            color = isDark(palette()) ? QColor(255, 159, 10) : QColor(255, 149, 0);
        }
        QPalette labelPalette = label->palette();
        labelPalette.setColor(QPalette::WindowText, color);
        label->setPalette(labelPalette);
    }
    // The version line is not one of the content's children, so the loop above does not reach it.
    // It gets the look of secondary text.
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(isDark(palette()) ? 0.55F : 0.5F);
    QPalette versionPalette = versionLine_->palette();
    versionPalette.setColor(QPalette::WindowText, secondary);
    versionLine_->setPalette(versionPalette);
}

SettingsWindow::SettingsWindow(VerticalStack content) : content_(std::move(content)) {}
SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::setContent(VerticalStack content) {
    content_ = std::move(content);
    // A hidden panel was built from the old content, so it is dropped and show() builds another.
    // Its pending removal goes with it, as that timer is bound to the panel, and the closed
    // handler is then not called. A visible panel stays as it is.
    if (panel_ && !panel_->isVisible()) {
        panel_.reset();
    }
}

void SettingsWindow::setIconColour(std::shared_ptr<IconColourSetting> setting) {
    iconColour_ = std::move(setting);
}

void SettingsWindow::addIconColourChoice() {
    auto* row = new QWidget(panel_.get());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QCoreApplication::translate("SettingsWindow", "Icon colour:"), row);
    iconColourBox_ = new QComboBox(row);
    const std::pair<IconColour, const char*> choices[] = {
        {IconColour::automatic, QT_TRANSLATE_NOOP("SettingsWindow", "Automatic")},
        {IconColour::light, QT_TRANSLATE_NOOP("SettingsWindow", "Light")},
        {IconColour::dark, QT_TRANSLATE_NOOP("SettingsWindow", "Dark")},
    };
    for (const auto& [colour, text] : choices) {
        // The colour's name is kept as item data, so finding and reading a choice does not depend
        // on the translated text.
        iconColourBox_->addItem(QCoreApplication::translate("SettingsWindow", text),
                                QString::fromLatin1(iconColourName(colour)));
    }
    label->setBuddy(iconColourBox_);
    layout->addWidget(label);
    layout->addWidget(iconColourBox_);
    // `activated` comes only from the person's own selection, so setCurrentIndex() in show() does
    // not save the choice again.
    QObject::connect(iconColourBox_, &QComboBox::activated, row, [this](int index) {
        const auto colour =
            iconColourFromName(iconColourBox_->itemData(index).toString().toStdString());
        if (colour && iconColour_) {
            iconColour_->set(*colour);
        }
    });
    panel_->layout()->addWidget(row);
    panel_->layout()->setAlignment(row, Qt::AlignHCenter);
}

void SettingsWindow::discardClosedPanel() {
    // Not from inside the panel's own close: the window goes once the event loop runs again, and
    // only if it was not shown again in between.
    QTimer::singleShot(0, panel_.get(), [this] {
        if (!panel_ || panel_->isVisible()) {
            return;
        }
        // The box belongs to the panel and is deleted with it.
        iconColourBox_ = nullptr;
        // Releasing empties panel_ at once, so a show() before the deferred deletion builds a new
        // panel instead of reusing this one.
        SettingsPanel* closed = panel_.release();
        // The handler is copied into the connection, which therefore does not need this
        // SettingsWindow when the panel is destroyed.
        QObject::connect(closed, &QObject::destroyed, [handler = closed_] {
            // What the window and its text took goes back to the system, not to the allocator's
            // free lists, where it would stay for the rest of a long run.
            ::malloc_trim(0);
            if (handler) {
                handler();
            }
        });
        closed->deleteLater();
    });
}

// Builds the panel only if none exists; one that is open or just closed is reused. Either way the
// chooser is set to the current colour before the window appears.
void SettingsWindow::show() {
    if (!panel_) {
        panel_ = std::make_unique<SettingsPanel>(content_);
        panel_->setClosedHandler([this] { discardClosedPanel(); });
        if (iconColour_) {
            addIconColourChoice();
        }
        panel_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        panel_->setWindowTitle(QCoreApplication::translate("wakecup", "wakecup Settings"));
        // Closing the panel must not end the program, which lives on in the status area.
        panel_->setAttribute(Qt::WA_QuitOnClose, false);
    }
    if (iconColourBox_ != nullptr && iconColour_) {
        // The command line may have changed it since the window was last open.
        iconColourBox_->setCurrentIndex(
            iconColourBox_->findData(QString::fromLatin1(iconColourName(iconColour_->value()))));
    }
    panel_->show();
    // For a panel that is already visible show() changes nothing; this and the next call bring it
    // to the front.
    panel_->raise();
    panel_->activateWindow();
}

}  // namespace wakecup::linux_backend
