// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>

namespace wakecup::linux_backend {

// What the person sees of an update check and an install, and their answers.
class UpdatePrompts {
  public:
    virtual ~UpdatePrompts() = default;
    // A check is running; `cancel` stops it.
    virtual void checking(std::function<void()> cancel) = 0;
    virtual void upToDate(const QString& package, const QString& version) = 0;
    // `notes`: the update's changelog text, may be empty. `answer(true)` installs it.
    virtual void available(const QString& package, const QString& installedVersion,
                           const QString& version, const QString& notes,
                           std::function<void(bool install)> answer) = 0;
    // PackageKit's percentage of the install; 101 while it does not know.
    virtual void installing(const QString& package, const QString& version,
                            unsigned percentage) = 0;
    // `answer(true)` restarts the program.
    virtual void installed(const QString& package, const QString& version,
                           std::function<void(bool restart)> answer) = 0;
    virtual void failed(const QString& what, const QString& details) = 0;
};

}  // namespace wakecup::linux_backend
