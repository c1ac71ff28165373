#pragma once
// The look every window shares: the system font (Inter), the fixed font (DejaVu Sans Mono), the
// system colours resolved by the appearance, the shapes with continuous corners, and the symbols
// drawn with glyphs of the Material icons font.

#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Indicator/Toolkit.hpp"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

class QPainter;
class QWidget;

namespace Kestrova::UI::Look {

// A font of `font.size` points (one point is one unit of the windows' coordinates).
QFont font(const Font& font);

// The system's named text styles; a weight given replaces the style's own.
enum class TextStyle { title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };
Font textStyle(TextStyle style, std::optional<FontWeight> weight = std::nullopt,
               FontDesign design = FontDesign::Default);
QFont font(TextStyle style, std::optional<FontWeight> weight = std::nullopt, FontDesign design = FontDesign::Default);
QColor color(const Color& color, double opacity = 1);
// Text in the program's own encoding. Whatever a user typed or a setting stores goes into a label
// as plain text (`Qt::PlainText`), never as markup.
QString text(std::string_view utf8);

// The named colours of text and grounds, as the current appearance (light or dark) has them.
enum class Ink { primary, secondary, tertiary, window, groupedRow, accent };
QColor ink(Ink ink, double opacity = 1);
// A system colour (one of `SystemColors`) as the current appearance draws it.
QColor system(const Color& light, double opacity = 1);
// Whether to draw dark: while a widget paints, in the appearance it draws in (below); elsewhere
// in the system's.
bool dark();

// A view that asks for an appearance of its own (the onboarding is dark on every system) draws
// in it, and so do its children; absent, it follows its parent again.
void setAppearance(QWidget& view, std::optional<bool> dark);
// What a window asks of its content, for the content's top-level widget: below any view's own.
void setWindowAppearance(QWidget& top, std::optional<bool> dark);
// The appearance `view` draws in: the nearest view's up its parents, then its window's, then the
// system's.
bool dark(const QWidget& view);
// While it lives, `dark()` answers for `view`: the application holds one over each paint.
class PaintingIn {
  public:
    explicit PaintingIn(const QWidget& view);
    ~PaintingIn();
    PaintingIn(const PaintingIn&) = delete;
    PaintingIn& operator=(const PaintingIn&) = delete;

  private:
    std::optional<bool> outer_;
};

// The framework's gradient of one colour over a shape: a touch lighter at the top, the colour below.
QLinearGradient standardGradient(const QColor& tint, const QRectF& rect);
// A rounded rectangle with continuous corners: each corner's curve starts further along the edges
// than a circular arc and bends more gently into them. A radius of half the shorter side or more
// gives a capsule.
QPainterPath continuousRect(const QRectF& rect, double radius);
// A line of `width` along the inside of the shape's edge.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color,
                  double width = 1);
// A soft shadow of `path` (rings of falling opacity out to `radius`), moved down by `offset`.
void paintShadow(QPainter& painter, const QPainterPath& path, const QColor& color, double radius,
                 double offset);

// The keyboard's symbols (⌘ ⌥ ⌃ ⇧ ⇪ ⏎ ↩ ⇥ ⎋ ⌫ ✦): the fixed face draws them small or as other
// marks, so they are always drawn in the system face.
bool isKeySymbol(char32_t character);
// `text` in the fixed face `fixed` as rich text, each run of key symbols in the system face at the
// same size and weight; the rest escaped, so nothing in it is read as markup.
QString fixedWithKeySymbols(std::string_view text, const QFont& fixed);

namespace Symbols {
// The glyph standing for a symbol name; absent for a name the table does not know (which then
// draws nothing).
std::optional<QString> glyph(std::string_view name);
// Every name the table knows, in its order.
std::vector<std::string_view> names();
QFont font(double size, std::optional<FontWeight> weight = std::nullopt);
} // namespace Symbols

} // namespace Kestrova::UI::Look

namespace Kestrova::UI {
using Look::Ink;
using Look::TextStyle;
} // namespace Kestrova::UI
