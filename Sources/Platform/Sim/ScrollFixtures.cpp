/*
 * Builds scroll areas whose content is as wide as their frame, lays them out in a window four to a
 * row, and then looks each one up again for the caller.
 */
#include "Platform/Sim/ScrollFixtures.hpp"

#include "Platform/Sim/ClickFixtures.hpp"

namespace Platform::Sim::Fixtures {

ElementSpec scrollArea(Rect frame, double contentHeight, VerticalBar bar, std::vector<ElementSpec> children) {
    ElementSpec area;
    area.role = "AXScrollArea";
    area.frame = frame;
    area.scroll = ScrollContent{{frame.size.width, contentHeight}, {0, 0}, bar == VerticalBar::Shown};
    area.children = std::move(children);
    return area;
}

ScrollWindow scrollWindow(Desktop& desktop, int count, VerticalBar bar) {
    std::vector<ElementSpec> areas;
    // Index 5 goes to column 1, row 1, at (305, 300); the steps leave gaps of 15 across and 20
    // down.
    for (int index = 0; index < count; ++index)
        areas.push_back(scrollArea({{110.0 + 195 * (index % 4), 110.0 + 190 * (index / 4)}, {180, 170}}, 5000, bar));
    auto made = windowWith(desktop, std::move(areas), {}, "com.example.Scrolling");
    ScrollWindow window{made.pid, made.window, {}};
    for (int index = 0; index < count; ++index)
        window.areas.push_back(desktop.findByRole(made.pid, "AXScrollArea", index));
    return window;
}

} // namespace Platform::Sim::Fixtures
