#pragma once
// Fixtures for Scroll mode: windows of scroll views whose content is larger than their frames.

#include "Platform/Sim/Desktop.hpp"

#include <vector>

namespace Platform::Sim::Fixtures {

enum class VerticalBar { None, Shown };

// An "AXScrollArea" at `frame` showing content `contentHeight` tall (and as wide as the frame),
// scrolled to its top.
ElementSpec scrollArea(Rect frame, double contentHeight = 5000, VerticalBar bar = VerticalBar::None,
                       std::vector<ElementSpec> children = {});

// A window at (100, 100, 800, 600) holding `count` (at most 12) scroll areas of 180 × 170 in rows of four,
// brought forward; `areas` are in tree order.
struct ScrollWindow {
    int pid = 0;
    Element window;
    std::vector<Element> areas;
};
ScrollWindow scrollWindow(Desktop& desktop, int count, VerticalBar bar = VerticalBar::None);

} // namespace Platform::Sim::Fixtures
