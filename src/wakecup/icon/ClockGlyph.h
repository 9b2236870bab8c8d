// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Drawing.h"

namespace wakecup {

// A filled clock face with its two hands cut out, drawn at `pointSize` and centred in `frame`.
// Fill it with the even-odd rule.
platform::Path clockGlyphPath(const platform::Rect& frame, double pointSize);

}  // namespace wakecup
