#pragma once
// The status item's glyph: a bold V stroke followed by a text-cursor bar. Without a mode it is a
// template the menu bar tints; with one, the bar takes the mode's colour (thin for Insert, a
// block otherwise). The image is drawn by its handler each time it is rendered, so colours are
// resolved then.

#include "Kestrova/Indicator/Display.hpp"
#include "Kestrova/Support/Prefs.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Kestrova::MenuBarIcon {

// The glyph's geometry in its design box (y grows downwards), for every drawing of the same design.
namespace Design {
inline constexpr Rect box{{212, 256}, {572, 512}};
inline constexpr double strokeWidth = 92;
inline constexpr std::array<Point, 3> vee{{{268, 322}, {418, 702}, {568, 322}}};
inline constexpr double barX = 640, barY = 276, barHeight = 472, barRadius = 26;
inline constexpr double caretWidth = 52, blockWidth = 124;
} // namespace Design

// Where the handler draws; the toolkit that renders the image implements it. Coordinates are
// flipped (y grows downwards).
class Canvas {
  public:
    virtual ~Canvas() = default;
    virtual bool hasContext() const = 0;
    // Scales both axes, then translates, for everything drawn after.
    virtual void transform(double scale, Point translation) = 0;
    // Round caps and round joins.
    virtual void strokePolyline(const std::vector<Point>& points, double lineWidth, Color color) = 0;
    // Filled with the non-zero winding rule.
    virtual void fillRoundedRect(Rect rect, double radius, Color color) = 0;
};

struct Image {
    Size size;
    bool isTemplate = false;
    std::string accessibilityDescription;
    // Draws into the destination rectangle; false when there is nothing to draw into.
    std::function<bool(Canvas&, Rect destination)> draw;
};

Image image(double height, const std::optional<std::string>& mode);

} // namespace Kestrova::MenuBarIcon
