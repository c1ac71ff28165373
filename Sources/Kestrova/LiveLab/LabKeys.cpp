/*
 * Posts a left click as separate down and up events, and tells which process owns the element at a
 * screen point. The click itself checks nothing, so a caller who cares whose window is hit must
 * ask first.
 */
#include "Kestrova/LiveLab/LabKeys.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Events.hpp"
#include "Platform/Time.hpp"

namespace Kestrova::LabKeys {

void click(Platform::Point point) {
    using Platform::EventType;
    for (auto type : {EventType::LeftMouseDown, EventType::LeftMouseUp}) {
        Platform::events().post(Platform::TapLocation::HID,
                                Platform::Event::mouse(type, point, Platform::MouseButton::Left));
        Platform::sleepFor(Platform::milliseconds(60));
    }
}

bool pointIsTargets(Platform::Point point, int pid) {
    auto& accessibility = Platform::accessibility();
    Platform::Element hit;
    // A failed lookup answers false before the element's process is read.
    if (accessibility.elementAtPosition(accessibility.systemWide(), point, hit) != Platform::AXError::Success)
        return false;
    return AX::pid(hit) == pid;
}

} // namespace Kestrova::LabKeys
