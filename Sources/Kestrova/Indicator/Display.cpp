/*
 * Turns the platform's screens into Display values whose y grows upwards, and does the rectangle
 * arithmetic on them. One number drives the conversion, the height of the first screen in the
 * list, so frames, auxiliary areas and the pointer agree with one another. The height is read
 * again on each call, so nothing is kept here between calls.
 */
#include "Kestrova/Indicator/Display.hpp"

#include "Platform/Events.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>

namespace Kestrova {

namespace {

double firstHeight(const std::vector<Platform::Screen>& screens) {
    return screens.empty() ? 0 : screens.front().frame.size.height;
}

// The old bottom edge becomes the new origin: with height 900, a rectangle at y 100 that is 50
// high lands at 900 - 100 - 50 = 750.
Rect flipped(const Rect& rect, double height) {
    return {{rect.origin.x, height - rect.origin.y - rect.size.height}, rect.size};
}

std::optional<Rect> flipped(const std::optional<Rect>& rect, double height) {
    if (!rect) return std::nullopt;
    return flipped(*rect, height);
}

Display convert(const Platform::Screen& screen, double height) {
    return {flipped(screen.frame, height),
            flipped(screen.visibleFrame, height),
            screen.safeAreaTop,
            flipped(screen.auxiliaryTopLeftArea, height),
            flipped(screen.auxiliaryTopRightArea, height),
            screen.displayId,
            screen.name};
}

} // namespace

std::vector<Display> Display::all() {
    auto screens = Platform::workspace().screens();
    auto height = firstHeight(screens);
    std::vector<Display> displays;
    for (const auto& screen : screens)
        displays.push_back(convert(screen, height));
    return displays;
}

std::optional<Display> Display::main() {
    auto& workspace = Platform::workspace();
    auto screen = workspace.mainScreen();
    if (!screen) return std::nullopt;
    return convert(*screen, firstHeight(workspace.screens()));
}

Point Display::mouseLocation() {
    auto pointer = Platform::events().pointerLocation();
    return {pointer.x, firstHeight(Platform::workspace().screens()) - pointer.y};
}

std::optional<Rect> Geometry::intersection(const Rect& a, const Rect& b) {
    double left = std::max(a.origin.x, b.origin.x), right = std::min(maxX(a), maxX(b));
    double bottom = std::max(a.origin.y, b.origin.y), top = std::min(maxY(a), maxY(b));
    // Rectangles that merely share an edge do not meet: x from 0 to 10 and from 10 to 20 give left
    // 10 and right 10.
    if (right <= left || top <= bottom) return std::nullopt;
    return Rect{{left, bottom}, {right - left, top - bottom}};
}

bool Geometry::contains(const Rect& rect, Point point) {
    return rect.contains(point);
}

} // namespace Kestrova
