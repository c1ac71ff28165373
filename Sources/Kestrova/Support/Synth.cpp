/*
 * Builds key, mouse and wheel events and sends them all through one `post`, which marks and counts
 * each before handing it to the platform. Keys enter at the session or the HID level, mouse and
 * wheel events at HID. A click or a positioned scroll first posts a move to its point.
 */
#include "Kestrova/Support/Synth.hpp"

namespace Kestrova::Synth {

namespace {

using Platform::Event;
using Platform::EventType;
using Platform::TapLocation;

thread_local unsigned long long postedHere = 0;

void post(TapLocation location, Event event) {
    mark(event);
    ++postedHere;
    Platform::events().post(location, event);
}

void moveTo(Platform::Point at) {
    post(TapLocation::HID, Event::mouse(EventType::MouseMoved, at, Platform::MouseButton::Left));
}

// The platform call takes the vertical delta first, the reverse of the order here.
Event wheel(std::int32_t dx, std::int32_t dy) {
    return Event::scrollWheel(Platform::ScrollUnit::Pixel, dy, dx);
}

} // namespace

unsigned long long postedOnThisThread() {
    return postedHere;
}

bool isMarked(const Event& event) {
    return event.integerField(Platform::EventField::EventSourceUserData) == eventMarker;
}

void mark(Event& event) {
    event.setIntegerField(Platform::EventField::EventSourceUserData, eventMarker);
}

namespace {

void tapAt(TapLocation location, std::uint16_t keyCode, std::uint64_t flags) {
    // Down, then up, with the same flags on both, so one tap adds 2 to the thread's count.
    for (bool down : {true, false}) {
        auto event = Event::keyboard(keyCode, down);
        event.setFlags(flags);
        post(location, event);
    }
}

} // namespace

void tap(std::uint16_t keyCode, std::uint64_t flags) {
    tapAt(TapLocation::Session, keyCode, flags);
}

void tapAtHID(std::uint16_t keyCode, std::uint64_t flags) {
    tapAt(TapLocation::HID, keyCode, flags);
}

void click(Platform::Point at, Platform::MouseButton button, int count, std::uint64_t flags) {
    if (count < 1) return; // not allowed; nothing is clicked
    moveTo(at);
    bool left = button == Platform::MouseButton::Left;
    // The click state rises with each pair: a count of 2 posts down and up with state 1, then down
    // and up with state 2, which makes five events with the move.
    for (int n = 1; n <= count; ++n) {
        for (auto type : {left ? EventType::LeftMouseDown : EventType::RightMouseDown,
                          left ? EventType::LeftMouseUp : EventType::RightMouseUp}) {
            auto event = Event::mouse(type, at, button);
            event.setIntegerField(Platform::EventField::MouseEventClickState, n);
            event.setFlags(flags);
            post(TapLocation::HID, event);
        }
    }
}

void scroll(Platform::Point at, std::int32_t dx, std::int32_t dy) {
    moveTo(at);
    post(TapLocation::HID, wheel(dx, dy));
}

void moveMouse(Platform::Point at) {
    moveTo(at);
}

void scrollNoMove(std::int32_t dx, std::int32_t dy) {
    post(TapLocation::HID, wheel(dx, dy));
}

} // namespace Kestrova::Synth
