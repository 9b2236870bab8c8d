// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace wakecup::linux_backend {

// Hears the desktop's settings stores announce a change that may give the panel another look:
// xfconf's panel and theme channels (XFCE) and dconf's writes under the panel's and the
// interface's paths (MATE, and GNOME's theme keys). Both announce every change on the session
// bus, so nothing is read or polled while nobody changes a setting.
class PanelSettingsWatch final : public QObject {
    Q_OBJECT
  public:
    explicit PanelSettingsWatch(std::function<void()> changed, QObject* parent = nullptr);

    // Whether a change of `property` in xfconf's `channel` may change the panel's look.
    static bool xfconfChangeMatters(const QString& channel, const QString& property);
    // Whether a dconf write of the keys `changes` under `prefix` may change the panel's look.
    static bool dconfChangeMatters(const QString& prefix, const QStringList& changes);

  public Q_SLOTS:
    // The stores' change signals; D-Bus reaches public slots only.
    void xfconfPropertyChanged(const QString& channel, const QString& property,
                               const QDBusVariant& value);
    void dconfNotified(const QString& prefix, const QStringList& changes, const QString& tag);

  private:
    std::function<void()> changed_;
};

}  // namespace wakecup::linux_backend
