#pragma once
// The system's named colours as fixed RGB values, so that every window, badge and glyph paints the
// same blue for Normal mode whatever toolkit draws it: the light appearance's, and beside them
// (`Dark`) the dark appearance's, which the settings window resolves by appearance.

#include "Kestrova/Support/Prefs.hpp"

namespace Kestrova::SystemColors {

constexpr Color rgb(int red, int green, int blue, double alpha = 1) {
    return {red / 255.0, green / 255.0, blue / 255.0, alpha};
}

inline constexpr Color red = rgb(255, 59, 48);
inline constexpr Color orange = rgb(255, 149, 0);
inline constexpr Color yellow = rgb(255, 204, 0);
inline constexpr Color green = rgb(52, 199, 89);
inline constexpr Color mint = rgb(0, 199, 190);
inline constexpr Color teal = rgb(48, 176, 199);
inline constexpr Color cyan = rgb(50, 173, 230);
inline constexpr Color blue = rgb(0, 122, 255);
inline constexpr Color indigo = rgb(88, 86, 214);
inline constexpr Color purple = rgb(175, 82, 222);
inline constexpr Color pink = rgb(255, 45, 85);
inline constexpr Color brown = rgb(162, 132, 94);
inline constexpr Color gray = rgb(142, 142, 147);
inline constexpr Color black = rgb(0, 0, 0);
inline constexpr Color white = rgb(255, 255, 255);
// Text and glyphs on light backgrounds.
inline constexpr Color label = rgb(0, 0, 0, 0.85);
inline constexpr Color secondaryLabel = rgb(0, 0, 0, 0.5);
inline constexpr Color tertiaryLabel = rgb(0, 0, 0, 0.26);
inline constexpr Color windowBackground = rgb(236, 236, 236);
// The rows of a grouped form stand on this, over the window background.
inline constexpr Color groupedRow = rgb(255, 255, 255, 0.75);

namespace Dark {
inline constexpr Color red = rgb(255, 69, 58);
inline constexpr Color orange = rgb(255, 159, 10);
inline constexpr Color yellow = rgb(255, 214, 10);
inline constexpr Color green = rgb(48, 209, 88);
inline constexpr Color mint = rgb(99, 230, 226);
inline constexpr Color teal = rgb(64, 200, 224);
inline constexpr Color cyan = rgb(100, 210, 255);
inline constexpr Color blue = rgb(10, 132, 255);
inline constexpr Color indigo = rgb(94, 92, 230);
inline constexpr Color purple = rgb(191, 90, 242);
inline constexpr Color pink = rgb(255, 55, 95);
inline constexpr Color brown = rgb(172, 142, 104);
inline constexpr Color gray = rgb(152, 152, 157);
inline constexpr Color label = rgb(255, 255, 255, 0.85);
inline constexpr Color secondaryLabel = rgb(255, 255, 255, 0.55);
inline constexpr Color tertiaryLabel = rgb(255, 255, 255, 0.25);
inline constexpr Color windowBackground = rgb(40, 40, 40);
inline constexpr Color groupedRow = rgb(255, 255, 255, 0.05);
} // namespace Dark

// A named colour's dark-appearance value (a colour that is not one of the named ones stays).
constexpr Color dark(const Color& light) {
    struct Pair {
        Color light, dark;
    };
    constexpr Pair pairs[] = {
        {red, Dark::red},
        {orange, Dark::orange},
        {yellow, Dark::yellow},
        {green, Dark::green},
        {mint, Dark::mint},
        {teal, Dark::teal},
        {cyan, Dark::cyan},
        {blue, Dark::blue},
        {indigo, Dark::indigo},
        {purple, Dark::purple},
        {pink, Dark::pink},
        {brown, Dark::brown},
        {gray, Dark::gray},
        {label, Dark::label},
        {secondaryLabel, Dark::secondaryLabel},
        {tertiaryLabel, Dark::tertiaryLabel},
        {windowBackground, Dark::windowBackground},
        {groupedRow, Dark::groupedRow},
    };
    for (auto& pair : pairs)
        if (pair.light.red == light.red && pair.light.green == light.green && pair.light.blue == light.blue &&
            pair.light.alpha == light.alpha)
            return pair.dark;
    return light;
}

} // namespace Kestrova::SystemColors
