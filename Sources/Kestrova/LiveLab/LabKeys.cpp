#include "Kestrova/LiveLab/LabKeys.hpp"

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

} // namespace Kestrova::LabKeys
