// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "wakecup/Wording.h"

namespace wakecup {

// The settings panel: a short about-and-help panel, described as plain layout data that the
// desktop back end renders. It holds no state and shows the same content whatever the mode.

enum class FontWeight { regular, semibold };
enum class FontDesign { standard };
// Named text styles; their sizes are the platform's.
enum class TextStyle { title2, callout };
enum class ForegroundStyle { primary, secondary, orange };
enum class HorizontalAlignment { leading, center, trailing };

// A symbol image drawn at the size of a font.
struct SymbolImage {
    std::string systemName;
    double pointSize = 0;
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;
    ForegroundStyle foreground = ForegroundStyle::primary;
};

// Text looked up as a localisable key; the key is shown when there is no translation.
struct Text {
    std::string key;
    TextStyle style = TextStyle::callout;
    FontWeight weight = FontWeight::regular;
    ForegroundStyle foreground = ForegroundStyle::primary;
    HorizontalAlignment multilineAlignment = HorizontalAlignment::leading;
    // Lines wrap within this width; absent: the text keeps its natural width.
    std::optional<double> maxWidth;
    HorizontalAlignment frameAlignment = HorizontalAlignment::center;
};

using ContentElement = std::variant<SymbolImage, Text>;

// One vertical stack with padding on all four edges. Lengths are in points.
struct VerticalStack {
    HorizontalAlignment alignment = HorizontalAlignment::center;
    double spacing = 0;
    double padding = 0;
    std::vector<ContentElement> children;
};

class ContentView {
  public:
    static constexpr const char* symbolName = "cup.and.saucer.fill";
    static constexpr const char* title = "wakecup";
    static constexpr const char* helpText =
        "Tap the menu-bar icon to keep this Mac awake. Press and hold for timer presets.";

    // Symbol, title and the platform's help text, top to bottom.
    static VerticalStack body(const Wording& wording);
};

// The platform's default size in points of a text style.
double defaultPointSize(TextStyle style);

}  // namespace wakecup
