#pragma once
// Pictures of the mode indicator: the island steps through fifteen fixed states on this display
// (the first 0.3 s after the call, then every 1.3 s), each photographed 0.8 s after it was shown
// into `ui-island-<state>.png` (at most 900 pixels wide, over grey); at 19.8 s the island is
// hidden, and at 20.2 s an overlay of three scroll areas is shown and photographed 0.7 s later into
// `ui-overlay-scroll.png` (at most 1400 wide), then hidden. Each picture logs "indicator captured
// <id>", or "indicator capture failed for <id>" when its file could not be written; a state
// without an island panel, or a panel without a picture, leaves no file and no line. One run at a
// time: one asked for while another is on its way is refused with a log line.

#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Indicator/OverlayItem.hpp"
#include "Platform/Time.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace Kestrova {

struct IndicatorCapture {
    static constexpr Platform::Duration kFirstState = Platform::milliseconds(300);
    static constexpr Platform::Duration kEachState = Platform::milliseconds(1300);
    static constexpr Platform::Duration kStateSettle = Platform::milliseconds(800);
    static constexpr Platform::Duration kHideAt = Platform::milliseconds(19800);
    static constexpr Platform::Duration kOverlayAt = Platform::milliseconds(20200);
    static constexpr Platform::Duration kOverlaySettle = Platform::milliseconds(700);
    static constexpr double kIslandWidth = 900, kOverlayWidth = 1400;

    struct State {
        std::string_view id;
        IndicatorRequest request;
    };
    // The fifteen states, in the order they are shown.
    static const std::vector<State>& states();
    // The overlay's six marks for a main display `screenHeight` points high (absent: none).
    static std::vector<OverlayItem> overlayItems(std::optional<double> screenHeight);

    // Any thread; returns at once and works on the main queue.
    static void run();
};

} // namespace Kestrova
