// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <memory>

#include "app/settings/IconColourSetting.h"

namespace wakecup::linux_backend {

// The cup's colour setting on the session bus, beside the control interface, so that
// `wakecup icon-colour` changes it in the running program, which keeps the settings file.
class IconColourInterface final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.wakecup.Appearance")
    // "automatic", "light" or "dark".
    Q_PROPERTY(QString IconColour READ iconColour)

  public:
    static constexpr const char* kObjectPath = "/io/github/wakecup/Appearance";
    static constexpr const char* kInterface = "io.github.wakecup.Appearance";

    // Null when the path is taken.
    static std::unique_ptr<IconColourInterface> attach(QDBusConnection bus,
                                                       std::shared_ptr<IconColourSetting> setting);
    ~IconColourInterface() override;

    QString iconColour() const;

  public Q_SLOTS:
    // Answers with the colour in force afterwards; an unknown name is an error.
    QString SetIconColour(const QString& colour);

  private:
    IconColourInterface(QDBusConnection bus, std::shared_ptr<IconColourSetting> setting);

    QDBusConnection bus_;
    std::shared_ptr<IconColourSetting> setting_;
};

}  // namespace wakecup::linux_backend
