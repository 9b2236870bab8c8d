// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <string>

namespace wakecup::linux_backend {

// The translation context of every text the program shows; its keys are the English texts.
inline constexpr const char* kTextContext = "wakecup";

// `source` in the session's language when a translation is installed, else `source` unchanged.
QString shownText(const std::string& source);

}  // namespace wakecup::linux_backend
