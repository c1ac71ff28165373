#pragma once
// The marks an overlay can draw. Every frame is in the accessibility API's coordinates (top-left
// origin, y down), as element discovery and the scroll areas report them.

#include "Kestrova/Indicator/Display.hpp"
#include "Kestrova/Support/Prefs.hpp"

#include <string>
#include <variant>

namespace Kestrova {

namespace OverlayMarks {
// A label at the element's top-left corner; its first `typed` characters are dimmed.
struct Badge {
    Rect frame;
    std::string text;
    int typed = 0;
    bool operator==(const Badge&) const = default;
};
// A blue line along the inside of the element's edge.
struct Outline {
    Rect frame;
    bool operator==(const Outline&) const = default;
};
// A rounded outline around a scrollable area: bright in the tint when active, faint otherwise,
// glowing when active and pulsing.
struct AreaOutline {
    Rect frame;
    bool active = false;
    bool pulse = false;
    Color tint;
    bool operator==(const AreaOutline&) const = default;
};
// A number inside the area's top-left corner, dimmed when not active.
struct AreaBadge {
    Rect frame;
    int number = 0;
    bool active = false;
    bool operator==(const AreaBadge&) const = default;
};
} // namespace OverlayMarks

using OverlayItem =
    std::variant<OverlayMarks::Badge, OverlayMarks::Outline, OverlayMarks::AreaOutline, OverlayMarks::AreaBadge>;

} // namespace Kestrova
