#pragma once
// The system's named colours as fixed RGB values of the light appearance, so that every window,
// badge and glyph paints the same blue for Normal mode whatever toolkit draws it.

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

} // namespace Kestrova::SystemColors
