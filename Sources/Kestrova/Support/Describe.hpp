#pragma once
// Geometry as the log shows it: "(185.0, 32.0)" for a size or a point, "(0.0, 0.0, 1512.0,
// 982.0)" for a rectangle, every number in its shortest decimal form with at least one digit after
// the point.

#include "Platform/Geometry.hpp"

#include <string>

namespace Kestrova {

std::string describe(double value);
std::string describe(Platform::Size size);
std::string describe(Platform::Point point);
std::string describe(Platform::Rect rect);

} // namespace Kestrova
