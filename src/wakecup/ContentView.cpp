// SPDX-License-Identifier: MIT
#include "wakecup/ContentView.h"

#include <utility>

namespace wakecup {

VerticalStack ContentView::body(const Wording& wording) {
    SymbolImage symbol;
    symbol.systemName = symbolName;
    symbol.pointSize = 42;
    symbol.weight = FontWeight::semibold;
    symbol.design = FontDesign::standard;
    symbol.foreground = ForegroundStyle::orange;

    Text name;
    name.key = title;
    name.style = TextStyle::title2;
    name.weight = FontWeight::semibold;

    Text help;
    // Taken from the wording, not from the class's own helpText constant, so each platform can
    // name its own gestures.
    help.key = wording.helpText;
    help.style = TextStyle::callout;
    help.foreground = ForegroundStyle::secondary;
    help.multilineAlignment = HorizontalAlignment::center;
    // Longer help wraps here; with the padding of 28 on both sides it takes up at most 260 + 56 =
    // 316 points across.
    help.maxWidth = 260;
    help.frameAlignment = HorizontalAlignment::center;

    VerticalStack stack;
    stack.alignment = HorizontalAlignment::center;
    stack.spacing = 12;
    stack.padding = 28;
    stack.children = {std::move(symbol), std::move(name), std::move(help)};
    return stack;
}

double defaultPointSize(TextStyle style) {
    switch (style) {
        case TextStyle::title2:
            return 17;
        case TextStyle::callout:
            return 12;
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new style lacks a size.
    return 13;
}

}  // namespace wakecup
