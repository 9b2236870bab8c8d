// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include "platform/LidSwitch.h"

namespace wakecup::linux_backend {

// GNOME's gsd-power holds logind's lid lock for a few seconds after it starts or the monitors
// change, and for as long as an external monitor is on, but it never suspends on lid close
// itself: logind does, once the lock is gone. Its lock therefore means "closing the lid does
// not suspend now", and logind's own settings (the helper's drop-in) decide the rest. There is
// nothing of gsd-power's to change or give back.
class GnomeLidLever final : public platform::LidSwitchLever {
  public:
    explicit GnomeLidLever(uid_t uid) : uid_(uid) {}

    bool handles(const platform::LidSwitchHolder& holder) const override;
    std::string desktop() const override { return "GNOME's power settings"; }
    bool engage() override { return true; }
    bool release() override { return true; }

  private:
    uid_t uid_;
};

}  // namespace wakecup::linux_backend
