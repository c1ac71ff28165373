#pragma once
// Geometry values shared by accessibility, events and screens. Accessibility and event coordinates
// have their origin at the top left of the first screen with y growing downwards; screen frames are
// given the same way here (the AppKit flip is the product's own `AX.toCocoa`).

namespace Platform {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    bool operator==(const Rect&) const = default;
    bool contains(Point point) const {
        return point.x >= origin.x && point.y >= origin.y && point.x < origin.x + size.width &&
               point.y < origin.y + size.height;
    }
};

} // namespace Platform
