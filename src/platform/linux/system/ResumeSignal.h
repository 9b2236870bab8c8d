// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>

namespace wakecup::linux_backend {

// Calls `onResume` when logind says the machine has woken from a suspend (PrepareForSleep(false)
// on the system bus), the moment when wall-clock deadlines may have passed unseen. Main thread.
class ResumeSignal final : public QObject {
    Q_OBJECT
  public:
    ResumeSignal(QDBusConnection bus, std::function<void()> onResume);
    ~ResumeSignal() override;
    ResumeSignal(const ResumeSignal&) = delete;
    ResumeSignal& operator=(const ResumeSignal&) = delete;

  private Q_SLOTS:
    void prepareForSleep(bool starting);

  private:
    QDBusConnection bus_;
    std::function<void()> onResume_;
};

}  // namespace wakecup::linux_backend
