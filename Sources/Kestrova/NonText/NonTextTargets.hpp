#pragma once
// What non-text navigation acts on, found from the focused element: web page content, the row
// container and its rows and selection, the scroll bar or scroll target, and the deletion chord
// of the element's application. Failed reads give absent or empty answers.

#include "Platform/Accessibility.hpp"
#include "Platform/Geometry.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova::NonTextTargets {

inline constexpr std::array<std::string_view, 15> webControls = {
    "AXPopUpButton", "AXComboBox", "AXSlider",     "AXList",       "AXListBox",
    "AXTable",       "AXOutline",  "AXRadioGroup", "AXTabGroup",   "AXIncrementor",
    "AXRadioButton", "AXCheckBox", "AXButton",     "AXMenuButton", "AXDateTimeArea"};
inline constexpr std::array<std::string_view, 4> rowContainers = {"AXTable", "AXOutline", "AXList",
                                                                  "AXBrowser"};
inline constexpr std::array<std::string_view, 4> childSteppingRoles = {"AXList", "AXGroup", "AXBrowser",
                                                                       "AXScrollArea"};
inline constexpr std::array<std::string_view, 3> valueRoles = {"AXSlider", "AXIncrementor",
                                                               "AXValueIndicator"};

template <std::size_t N> bool listed(const std::array<std::string_view, N>& table, std::string_view role) {
    return std::find(table.begin(), table.end(), role) != table.end();
}

std::string roleOf(Platform::Element element);
std::optional<double> number(Platform::Element element, std::string_view attribute);
// The elements of a list value; other items are left out.
std::vector<Platform::Element> elements(const Platform::AXValue& value);

// The element is in a web page (an "AXWebArea" within 25 ancestors and no web control among the
// first three), where keys are the page's own.
bool isPageContent(Platform::Element element);
// The element or one of its three nearest ancestors that is a row container with readable rows.
std::optional<Platform::Element> rowContainer(Platform::Element element);
std::vector<Platform::Element> rowsOf(Platform::Element container);
// The indices (ascending) of the container's selected rows within `rows`.
std::vector<std::int64_t> selectedIndices(Platform::Element container,
                                          const std::vector<Platform::Element>& rows);
// Selects rows lo … hi (clamped) and scrolls the head row (else hi) into view.
void select(Platform::Element container, const std::vector<Platform::Element>& rows, std::int64_t lo,
            std::int64_t hi, std::optional<std::int64_t> head);

struct ScrollBar {
    Platform::Element bar;
    double height = 0, extent = 0; // the area's height and how far its content scrolls
};
// The vertical bar of the nearest scroll area within five ancestors, when its content is taller.
std::optional<ScrollBar> scrollBar(Platform::Element element);
struct ScrollTarget {
    Platform::Point centre;
    double height = 0;
};
// The nearest scroll or web area within five ancestors, else the element's own frame.
std::optional<ScrollTarget> scrollTarget(Platform::Element element);
// A wheel amount within the 32 bits of an event's delta.
std::int32_t pixels(double amount);
// Delete, with Command in Finder (to the Trash).
void deleteSelection(Platform::Element element);

} // namespace Kestrova::NonTextTargets
