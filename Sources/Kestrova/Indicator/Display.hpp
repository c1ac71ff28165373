#pragma once
// The displays as the indicator reasons about them: frames in window coordinates (origin at the
// bottom left of the first display, y growing upwards), converted from the platform's top-left
// frames with the first display's height.

#include "Platform/Geometry.hpp"

#include <optional>
#include <string>
#include <vector>

namespace Kestrova {

using Platform::Point;
using Platform::Rect;
using Platform::Size;

struct Display {
    Rect frame;
    Rect visibleFrame;
    double safeAreaTop = 0; // the notch's height; 0 without a notch
    std::optional<Rect> auxiliaryTopLeftArea;
    std::optional<Rect> auxiliaryTopRightArea;
    long long id = 0;
    std::string name;

    // In the order the system lists them; the first has the menu bar.
    static std::vector<Display> all();
    // The display with the key window, if any.
    static std::optional<Display> main();
    // The pointer, in the same coordinates.
    static Point mouseLocation();

    // Two values are the same display when the system says so, whatever their frames.
    bool operator==(const Display& other) const { return id == other.id; }
};

namespace Geometry {
inline double maxX(const Rect& rect) { return rect.origin.x + rect.size.width; }
inline double maxY(const Rect& rect) { return rect.origin.y + rect.size.height; }
inline double midX(const Rect& rect) { return rect.origin.x + rect.size.width / 2; }
// The common part of two rectangles; absent when they do not meet.
std::optional<Rect> intersection(const Rect& a, const Rect& b);
// Inclusive of the lower edges, exclusive of the upper ones.
bool contains(const Rect& rect, Point point);
} // namespace Geometry

} // namespace Kestrova
