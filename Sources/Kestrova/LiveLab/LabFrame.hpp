#pragma once
// Frames that other applications report, as the lab may use them. A frame is clicked at, cut to
// whole numbers or measured only when every number in it is finite and within reach of any
// desktop: a NaN or a huge value makes the conversion to an integer undefined, and a click at it
// lands nowhere anyone meant. Such a frame counts as none.

#include "Platform/Accessibility.hpp"
#include "Platform/Geometry.hpp"

#include <optional>

namespace Kestrova::LabFrame {

// Points from the origin that no arrangement of displays reaches.
inline constexpr double farthest = 1e6;

bool readable(const Platform::Rect& frame);
// The element's frame (position and size), absent when it cannot be read or is not readable.
std::optional<Platform::Rect> of(Platform::Element element);
// The frame of the application's focused window ("AXFocusedWindow"), the same way.
std::optional<Platform::Rect> focusedWindow(int pid);

} // namespace Kestrova::LabFrame
