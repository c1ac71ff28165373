#include "Kestrova/LiveLab/LabKeys.hpp"

#include "Platform/Events.hpp"
#include "Platform/Time.hpp"

namespace Kestrova::LabKeys {

std::optional<Job> acquireJob() {
    return Job{};
}

void post(std::uint16_t keyCode, std::uint64_t flags) {
    for (bool down : {true, false}) {
        auto event = Platform::Event::keyboard(keyCode, down);
        event.setFlags(flags);
        Platform::events().post(Platform::TapLocation::HID, event);
        Platform::sleepFor(Platform::milliseconds(6));
    }
}

bool type(std::string_view, std::uint32_t, const std::function<bool()>&) {
    return false;
}

void click(Platform::Point point) {
    using Platform::EventType;
    for (auto type : {EventType::LeftMouseDown, EventType::LeftMouseUp}) {
        Platform::events().post(Platform::TapLocation::HID,
                                Platform::Event::mouse(type, point, Platform::MouseButton::Left));
        Platform::sleepFor(Platform::milliseconds(60));
    }
}

} // namespace Kestrova::LabKeys
