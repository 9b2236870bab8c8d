// SPDX-License-Identifier: MIT
#include "platform/linux/system/GnomeLidLever.h"

namespace wakecup::linux_backend {

bool GnomeLidLever::handles(const platform::LidSwitchHolder& holder) const {
    // What gsd-power gives as its reason; only read when its process cannot be.
    static constexpr const char* kWhy =
        "External monitor attached or configuration changed recently";
    if (holder.uid != uid_) {
        return false;
    }
    return holder.program.empty() ? holder.why == kWhy : holder.program == "gsd-power";
}

}  // namespace wakecup::linux_backend
