// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

namespace wakecup::linux_backend {

// A text made of a fixed pattern and parts: `source` marks each part %1, %2...; `parts` has one
// letter per part: 'n' a number, 't' a text that is itself translated, 'v' kept verbatim (a
// path, a word the user typed, a name from an interface).
struct ComposedText {
    const char* source;
    const char* parts;
};

// The English texts the core, the command line and the interfaces hand to the Qt edge, as
// lupdate's source list. The edge looks them up by their exact English text.
const std::vector<const char*>& cataloguedTexts();

// The patterns of composed texts, the more specific first.
const std::vector<ComposedText>& composedTexts();

}  // namespace wakecup::linux_backend
