/*
 * Fixes the glyph's size, template flag and description at once, and leaves the strokes to a
 * handler that works in design-box units.
 */
#include "Kestrova/Indicator/MenuBarIcon.hpp"

#include "Kestrova/Indicator/HUDKind.hpp"
#include "Kestrova/Indicator/ShownMode.hpp"
#include "Kestrova/Support/SystemColors.hpp"

#include <cmath>

namespace Kestrova::MenuBarIcon {

Image image(double height, const std::optional<std::string>& mode) {
    Image image;
    // The width follows the box's proportions, rounded to a whole number: a height of 18 gives 18
    // * 572 / 512 = 20.1, so 20.
    image.size = {std::round(height * Design::box.size.width / Design::box.size.height), height};
    image.isTemplate = !mode;
    image.accessibilityDescription = mode ? "Kestrova \u2014 " + HUDKind::of(*mode).name : "Kestrova";
    image.draw = [mode](Canvas& canvas, Rect destination) {
        if (!canvas.hasContext()) return false;
        // The shift is in design units and brings the box's corner (212, 256) to the origin.
        canvas.transform(destination.size.height / Design::box.size.height,
                         {-Design::box.origin.x, -Design::box.origin.y});
        auto ink = mode ? SystemColors::label : SystemColors::black;
        canvas.strokePolyline({Design::vee.begin(), Design::vee.end()}, Design::strokeWidth, ink);
        // A mode that shownModeOf does not know gets the block, as no mode does.
        auto shown = mode ? shownModeOf(*mode) : std::nullopt;
        double barWidth =
            shown && entry(*shown).bar == MenuBarBar::caret ? Design::caretWidth : Design::blockWidth;
        canvas.fillRoundedRect({{Design::barX, Design::barY}, {barWidth, Design::barHeight}},
                               Design::barRadius, mode ? HUDKind::of(*mode).color : ink);
        return true;
    };
    return image;
}

} // namespace Kestrova::MenuBarIcon
