// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wakecup::cli {

// The longest duration accepted: a year and a day, far from any overflow.
inline constexpr std::int64_t kMaxDurationSeconds = 366LL * 24 * 3600;

// Reads "90s", "15m", "2h", "1h30m", "1h30m15s": hours, minutes and seconds, each at most once and
// in that order, whole numbers only. Absent for anything else, for zero and beyond the maximum.
std::optional<std::int64_t> parseDuration(std::string_view text);

// "1h30m", "15m", "45s", "2h0m5s" becomes "2h5s": the shortest form parseDuration reads back.
std::string formatDuration(std::int64_t seconds);

}  // namespace wakecup::cli
