#include "Kestrova/Indicator/MenuBarIcon.hpp"

#include "Kestrova/Indicator/HUDKind.hpp"
#include "Kestrova/Indicator/ShownMode.hpp"
#include "Kestrova/Support/SystemColors.hpp"

#include <cmath>

namespace Kestrova::MenuBarIcon {

namespace {

// The design box, in which all of the glyph's geometry is given.
constexpr Rect kDesignBox{{212, 256}, {572, 512}};
constexpr double kStrokeWidth = 92;
const std::vector<Point> kVee{{268, 322}, {418, 702}, {568, 322}};
constexpr double kBarX = 640, kBarY = 276, kBarHeight = 472, kBarRadius = 26;
constexpr double kCaretWidth = 52, kBlockWidth = 124;

} // namespace

Image image(double height, const std::optional<std::string>& mode) {
    Image image;
    image.size = {std::round(height * kDesignBox.size.width / kDesignBox.size.height), height};
    image.isTemplate = !mode;
    image.accessibilityDescription = mode ? "Kestrova \u2014 " + HUDKind::of(*mode).name : "Kestrova";
    image.draw = [mode](Canvas& canvas, Rect destination) {
        if (!canvas.hasContext()) return false;
        canvas.transform(destination.size.height / kDesignBox.size.height,
                         {-kDesignBox.origin.x, -kDesignBox.origin.y});
        auto ink = mode ? SystemColors::label : SystemColors::black;
        canvas.strokePolyline(kVee, kStrokeWidth, ink);
        auto shown = mode ? shownModeOf(*mode) : std::nullopt;
        double barWidth = shown && entry(*shown).bar == MenuBarBar::caret ? kCaretWidth : kBlockWidth;
        canvas.fillRoundedRect({{kBarX, kBarY}, {barWidth, kBarHeight}}, kBarRadius,
                               mode ? HUDKind::of(*mode).color : ink);
        return true;
    };
    return image;
}

} // namespace Kestrova::MenuBarIcon
