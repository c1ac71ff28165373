#pragma once
// The look every window shares: the system font (Inter), the fixed font fontconfig offers, the
// system colours, and the symbols drawn with glyphs of the Material icons font.

#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Indicator/Toolkit.hpp"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>
#include <string_view>

namespace Kestrova::UI::Look {

// A font of `font.size` points (one point is one unit of the windows' coordinates).
QFont font(const Font& font);

// The system's named text styles; a weight given replaces the style's own.
enum class TextStyle { title2, title3, headline, body, callout, caption, footnote };
Font textStyle(TextStyle style, std::optional<FontWeight> weight = std::nullopt,
               FontDesign design = FontDesign::Default);
QFont font(TextStyle style, std::optional<FontWeight> weight = std::nullopt, FontDesign design = FontDesign::Default);
QColor color(const Color& color, double opacity = 1);
QString text(std::string_view utf8);

namespace Symbols {
// The glyph standing for a symbol name; absent for a name the table does not know (which then
// draws nothing).
std::optional<QString> glyph(std::string_view name);
QFont font(double size);
} // namespace Symbols

} // namespace Kestrova::UI::Look

namespace Kestrova::UI {
using Look::TextStyle;
} // namespace Kestrova::UI
