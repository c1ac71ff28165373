/*
 * Takes frames from accessibility and passes them on only when all four numbers pass one shared
 * check, so an element's frame and a focused window's are refused on the same terms.
 */
#include "Kestrova/LiveLab/LabFrame.hpp"

#include "Kestrova/Support/AX.hpp"

#include <cmath>

namespace Kestrova::LabFrame {

namespace {

bool within(double value) {
    return std::isfinite(value) && std::fabs(value) <= farthest;
}

} // namespace

// Origins may be negative, down to -1e6 inclusive; sizes may be zero but not negative.
bool readable(const Platform::Rect& frame) {
    return within(frame.origin.x) && within(frame.origin.y) && within(frame.size.width) &&
           within(frame.size.height) && frame.size.width >= 0 && frame.size.height >= 0;
}

std::optional<Platform::Rect> of(Platform::Element element) {
    auto frame = AX::frame(element);
    if (!frame || !readable(*frame)) return std::nullopt;
    return frame;
}

std::optional<Platform::Rect> focusedWindow(int pid) {
    auto window = AX::value(Platform::accessibility().application(pid), "AXFocusedWindow");
    auto* element = window ? window->get<Platform::Element>() : nullptr;
    if (!element) return std::nullopt;
    return of(*element);
}

} // namespace Kestrova::LabFrame
