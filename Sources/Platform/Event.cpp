/*
 * Builds keyboard, mouse and scroll-wheel events as plain values and stores their numeric fields
 * and text. The factories fill a fresh event through the same field setters that callers use.
 * Numeric fields live in two maps, one for integers and one for doubles; a setter removes the
 * field from the other map, so a getter finds one current value and converts it if needed. Text is
 * cut to maxStringLength on the way in.
 */
#include "Platform/Events.hpp"
#include "Platform/InputSources.hpp"

#include <cmath>

namespace Platform {

Event Event::keyboard(std::uint16_t keyCode, bool down) {
    Event event;
    event.type_ = down ? EventType::KeyDown : EventType::KeyUp;
    event.setIntegerField(EventField::KeyboardEventKeycode, keyCode);
    auto& sources = inputSources();
    event.setIntegerField(EventField::KeyboardEventKeyboardType, sources.keyboardType());
    // Without a layout, or when translate fails, the string stays empty and the event is still
    // returned.
    if (auto source = sources.currentKeyboardLayoutInputSource(); source && source->layout) {
        // Starts at zero and is dropped afterwards, so a dead key in one event does not affect the
        // text of the next.
        std::uint32_t deadKeys = 0;
        std::u16string text;
        if (source->layout->translate(keyCode, KeyAction::Down, 0, sources.keyboardType(), true, deadKeys,
                                      maxStringLength, text))
            event.string_ = text;
    }
    return event;
}

Event Event::keyboard(std::uint16_t keyCode, bool down, std::u16string characters) {
    Event event;
    event.type_ = down ? EventType::KeyDown : EventType::KeyUp;
    event.setIntegerField(EventField::KeyboardEventKeycode, keyCode);
    event.setIntegerField(EventField::KeyboardEventKeyboardType, 40);
    if (characters.size() > maxStringLength) characters.resize(maxStringLength);
    // Assigned directly rather than through setUnicodeString, so stringWasSet stays false for text
    // that came with the key.
    event.string_ = std::move(characters);
    return event;
}

Event Event::mouse(EventType type, Point location, MouseButton button) {
    Event event;
    event.type_ = type;
    event.location_ = location;
    event.setIntegerField(EventField::MouseEventButtonNumber, static_cast<int>(button));
    event.setIntegerField(EventField::MouseEventClickState, 1);
    return event;
}

Event Event::scrollWheel(ScrollUnit unit, std::int32_t axis1, std::int32_t axis2) {
    Event event;
    event.type_ = EventType::ScrollWheel;
    auto sign = [](std::int32_t value) { return value > 0 ? 1 : value < 0 ? -1 : 0; };
    if (unit == ScrollUnit::Pixel) {
        event.setIntegerField(EventField::ScrollWheelEventIsContinuous, 1);
        event.setIntegerField(EventField::ScrollWheelEventPointDeltaAxis1, axis1);
        event.setIntegerField(EventField::ScrollWheelEventPointDeltaAxis2, axis2);
        event.setIntegerField(EventField::ScrollWheelEventDeltaAxis1, sign(axis1));
        event.setIntegerField(EventField::ScrollWheelEventDeltaAxis2, sign(axis2));
        event.setDoubleField(EventField::ScrollWheelEventFixedPtDeltaAxis1, sign(axis1));
        event.setDoubleField(EventField::ScrollWheelEventFixedPtDeltaAxis2, sign(axis2));
    } else {
        event.setIntegerField(EventField::ScrollWheelEventDeltaAxis1, axis1);
        event.setIntegerField(EventField::ScrollWheelEventDeltaAxis2, axis2);
        event.setDoubleField(EventField::ScrollWheelEventFixedPtDeltaAxis1, axis1);
        event.setDoubleField(EventField::ScrollWheelEventFixedPtDeltaAxis2, axis2);
        event.setIntegerField(EventField::ScrollWheelEventPointDeltaAxis1, axis1 * 10);
        event.setIntegerField(EventField::ScrollWheelEventPointDeltaAxis2, axis2 * 10);
    }
    return event;
}

std::int64_t Event::integerField(EventField field) const {
    auto key = static_cast<int>(field);
    if (auto found = integers_.find(key); found != integers_.end()) return found->second;
    // A value stored as a double loses its fraction toward zero, so 2.7 reads as 2 and -2.7 as -2.
    if (auto found = doubles_.find(key); found != doubles_.end())
        return static_cast<std::int64_t>(found->second);
    return 0;
}

void Event::setIntegerField(EventField field, std::int64_t value) {
    // Without this, doubleField would go on returning the older double, since it looks there
    // first.
    doubles_.erase(static_cast<int>(field));
    integers_[static_cast<int>(field)] = value;
}

double Event::doubleField(EventField field) const {
    auto key = static_cast<int>(field);
    if (auto found = doubles_.find(key); found != doubles_.end()) return found->second;
    if (auto found = integers_.find(key); found != integers_.end()) return static_cast<double>(found->second);
    return 0;
}

void Event::setDoubleField(EventField field, double value) {
    integers_.erase(static_cast<int>(field));
    doubles_[static_cast<int>(field)] = value;
}

std::u16string Event::unicodeString(size_t maxLength, size_t& length) const {
    // Reports the full size even when the copy is shorter, so a maxLength of 0 just asks for the
    // length.
    length = string_.size();
    return string_.substr(0, std::min(maxLength, string_.size()));
}

void Event::setUnicodeString(std::u16string text) {
    if (text.size() > maxStringLength) text.resize(maxStringLength);
    string_ = std::move(text);
    stringSet_ = true;
}

} // namespace Platform
