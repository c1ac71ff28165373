#pragma once
// The texts of the Click discovery test's report: how it names elements, lists titles and roles.

#include "Platform/Accessibility.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace Kestrova::ClickTest {

// The first `count` titles joined by " | " (fewer when there are fewer).
std::string joinedTitles(const std::vector<std::string>& titles, std::size_t count);
// ["AXButton", "?"]: each quoted, separated by comma and blank; [] when empty.
std::string listText(const std::vector<std::string>& items);
// "20,0 28x24" from the element's position and size, each cut toward zero; "-" when either cannot
// be read or holds a number no display reaches.
std::string geometryText(Platform::Element element);
// Role ("?" when none), "/", the title (an empty one too) or else the description, "@", geometry.
std::string describeElement(Platform::Element element);

} // namespace Kestrova::ClickTest
