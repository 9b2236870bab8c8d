// SPDX-License-Identifier: MIT
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/settings/IconColourSetting.h"
#include "wakecup/ContentView.h"

namespace wakecup::linux_backend {

// A label that keeps its natural width up to a maximum and wraps its lines within it, at spaces
// only: a package name or a path stays whole.
class WrappingLabel final : public QLabel {
  public:
    WrappingLabel(const QString& text, int maximumLineWidth, QWidget* parent = nullptr);

    int maximumLineWidth() const { return maximumLineWidth_; }
    // The text as given, before it was broken into lines.
    const QString& sourceText() const { return source_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void breakLines();

    QString source_;
    int maximumLineWidth_;
};

// The settings panel's content rendered with Qt Widgets: one centred column, one widget per
// element of the layout description, top to bottom. Lengths in points are device-independent
// pixels.
class SettingsPanel final : public QWidget {
  public:
    explicit SettingsPanel(const VerticalStack& content, QWidget* parent = nullptr);

    // The widgets of the elements, in order.
    const std::vector<QWidget*>& elements() const { return elements_; }
    // The program's version, below the elements.
    const QLabel* versionLine() const { return versionLine_; }
    // Called when the panel has been closed as a window.
    void setClosedHandler(std::function<void()> handler) { closed_ = std::move(handler); }

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void applyColors();

    VerticalStack content_;
    std::vector<QWidget*> elements_;
    QLabel* versionLine_ = nullptr;
    std::function<void()> closed_;
};

// The settings window; created when it is shown and destroyed soon after it is closed, so that a
// program that lives in the tray does not keep a hidden window's memory.
class SettingsWindow {
  public:
    // Needs a running QApplication.
    explicit SettingsWindow(VerticalStack content);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    // Adds the "Icon colour" choice below the content, for windows shown from now on.
    void setIconColour(std::shared_ptr<IconColourSetting> setting);

    // Shows the window, or brings it to the front when it is already open.
    void show();
    // What the window shows from its next opening on; an open window stays as it is.
    void setContent(VerticalStack content);
    // Called once a closed window has been destroyed.
    void setClosedHandler(std::function<void()> handler) { closed_ = std::move(handler); }

    // The window while it exists: from show() until the event loop runs after it was closed.
    SettingsPanel* panel() const { return panel_.get(); }
    // The icon colour choice of that window, when it has one; null otherwise.
    QComboBox* iconColourBox() const { return iconColourBox_; }

  private:
    void addIconColourChoice();
    void discardClosedPanel();

    VerticalStack content_;
    std::unique_ptr<SettingsPanel> panel_;
    std::shared_ptr<IconColourSetting> iconColour_;
    QComboBox* iconColourBox_ = nullptr;
    std::function<void()> closed_;
};

}  // namespace wakecup::linux_backend
