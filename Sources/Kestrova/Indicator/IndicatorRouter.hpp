#pragma once
// Where the mode indicator shows: the island on a display, or the status item in the menu bar.
// Decided from the placement setting, the display of the frontmost application's focused window
// (or of the pointer), whether that display has a notch, and whether the status item can be seen.
// Main thread only.

#include "Kestrova/Indicator/Display.hpp"

#include <optional>
#include <string_view>

namespace Kestrova {

enum class IndicatorPlacement { Auto, Notch, MenuBar };
inline constexpr IndicatorPlacement kIndicatorPlacements[] = {IndicatorPlacement::Auto, IndicatorPlacement::Notch,
                                                              IndicatorPlacement::MenuBar};
// The setting's text: "auto", "notch", "menuBar"; anything else has no placement.
std::optional<IndicatorPlacement> indicatorPlacement(std::string_view raw);
std::string_view rawValue(IndicatorPlacement placement);

struct IndicatorTarget {
    enum class Kind { Island, MenuBar };
    Kind kind = Kind::Island;
    std::optional<Display> display; // the island's display; absent: the island picks one itself

    static IndicatorTarget island(std::optional<Display> display) { return {Kind::Island, std::move(display)}; }
    static IndicatorTarget menuBar() { return {Kind::MenuBar, std::nullopt}; }
    bool operator==(const IndicatorTarget& other) const {
        return kind == other.kind && (kind == Kind::MenuBar || display == other.display);
    }
};

namespace IndicatorRouter {
// The current target, from a cache that answers for 0.4 s after it was filled.
IndicatorTarget resolve();
// Something that affects placement changed: the next `resolve` computes afresh.
void invalidate();
} // namespace IndicatorRouter

} // namespace Kestrova
