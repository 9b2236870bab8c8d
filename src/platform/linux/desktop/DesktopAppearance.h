#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <QVariant>
#include <functional>
#include <optional>

#include "platform/Drawing.h"

namespace wakecup::linux_backend {

// The desktop's light or dark appearance: the freedesktop colour-scheme setting through the
// settings portal when it states a preference, otherwise the application palette. Calls
// `changed` whenever the result may have changed.
class DesktopAppearance final : public QObject {
    Q_OBJECT
  public:
    explicit DesktopAppearance(std::function<void()> changed, QObject* parent = nullptr);
    ~DesktopAppearance() override;

    platform::Appearance current() const;

    // The portal's colour-scheme value (1 prefers dark, 2 prefers light, anything else states no
    // preference) decides; without a preference the palette does.
    static platform::Appearance resolve(std::optional<unsigned> portalColorScheme,
                                        const QPalette& palette);
    // The colour-scheme number inside a portal reply, which may be wrapped in variants.
    static std::optional<unsigned> colorSchemeFrom(const QVariant& value);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  public Q_SLOTS:
    // The portal's change signal; D-Bus reaches public slots only.
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

  private:
    void readPortal();

    std::function<void()> changed_;
    std::optional<unsigned> portalColorScheme_;
};

}  // namespace wakecup::linux_backend
