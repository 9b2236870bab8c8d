// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace wakecup::platform {

// A new random (version 4) UUID in its standard 8-4-4-4-12 string form, upper-case hexadecimal.
std::string makeRandomUuid();

}  // namespace wakecup::platform
