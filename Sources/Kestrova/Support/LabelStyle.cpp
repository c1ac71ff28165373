/*
 * Picks a label's colours, border strength, radius and opacity by theme name, reading the settings
 * only for "custom".
 */
#include "Kestrova/Support/LabelStyle.hpp"

namespace Kestrova {

LabelStyle LabelStyle::resolve(std::string_view theme, const Prefs& prefs) {
    if (theme == "dark") return {"#FFFFFF", "#1C1C1E", "#FFFFFF", 0.28, 4, 0.97};
    if (theme == "light") return {"#1C1C1E", "#F5F5F7", "#000000", 0.3, 4, 0.97};
    // Each unset colour falls back by itself to the one in the last line, which serves every other
    // theme name.
    if (theme == "custom")
        return {prefs[Settings::labelTextColor].value_or("#000000"),
                prefs[Settings::labelBackgroundColor].value_or("#FFDB33"),
                prefs[Settings::labelBorderColor].value_or("#000000"),
                0.55,
                prefs[Settings::labelRadius],
                prefs[Settings::labelOpacity]};
    return {"#000000", "#FFDB33", "#000000", 0.55, 4, 0.97};
}

} // namespace Kestrova
