// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

namespace wakecup::platform {

// Fractional seconds, the unit of every interval and date in the system.
using Seconds = std::chrono::duration<double>;
// A wall-clock date with fractional seconds.
using Date = std::chrono::time_point<std::chrono::system_clock, Seconds>;

inline Date systemNow() {
    return std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now());
}

}  // namespace wakecup::platform
