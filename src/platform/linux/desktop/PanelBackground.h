// SPDX-License-Identifier: MIT
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Drawing.h"

namespace wakecup::linux_backend {

class PanelSettingsWatch;

// The look the desktop's own settings give the panel that holds the tray, for a tray that does
// not say it (a status-notifier host): xfce4-panel's solid background colour or the dark variant
// of its theme, from xfconf; mate-panel's background colour, from GSettings; lxqt-panel's
// background colour, from its panel.conf. Nothing where the panel is drawn in its theme or an
// image. Read again whenever the settings store announces a change of the panel's settings (or
// panel.conf is rewritten); calls `changed` when the answer differs.
class PanelBackground final : public QObject {
  public:
    PanelBackground(const std::string& currentDesktop, std::function<void()> changed,
                    QObject* parent = nullptr);
    ~PanelBackground() override;

    std::optional<platform::ColorScheme> scheme() const { return scheme_; }

    // xfce4-panel's properties as xfconf hands them over (keys from "/"; arrays as lists or
    // D-Bus arguments): the panel that holds the tray plugin ("systray", else the first panel),
    // with a solid background of at least half opacity, or the theme's dark variant.
    static std::optional<platform::ColorScheme> xfcePanel(const QVariantMap& properties);
    // mate-panel's background type and colour as `gsettings get` prints them ("'color'",
    // "'rgba(32,32,32,1)'" or "'#202020'").
    static std::optional<platform::ColorScheme> matePanel(const QString& type,
                                                          const QString& colour);
    // The object id that holds mate-panel's notification area among `gsettings get`'s list.
    static QString mateNotificationArea(const QString& objectIdList);
    // lxqt-panel's panel.conf: the panel with the status-notifier plugin (else the first), where
    // it has a background colour of at least half opacity and no background image.
    static std::optional<platform::ColorScheme> lxqtPanel(const QString& panelConfPath);

  private:
    void read();
    void readXfce();
    void readMate();
    void set(std::optional<platform::ColorScheme> scheme);

    std::function<void()> changed_;
    bool xfce_ = false;
    bool mate_ = false;
    bool lxqt_ = false;
    QString lxqtPanelConf_;
    QFileSystemWatcher lxqtWatch_;
    std::optional<platform::ColorScheme> scheme_;
    unsigned generation_ = 0;
    std::unique_ptr<PanelSettingsWatch> watch_;
};

}  // namespace wakecup::linux_backend
