#pragma once
// Events: keyboard, mouse and scroll-wheel event objects, posting, and event taps.
//
// An `Event` is a plain value with the system's fields. A keyboard event made from a key code gets
// its Unicode string from the current layout at that moment (no modifiers); later flag changes do
// not update it. `setUnicodeString` keeps at most 20 UTF-16 units; `unicodeString(max, length)`
// copies at most `max` units and reports the real length. The user-data field
// (`EventField::EventSourceUserData`) carries the program's event marker.
//
// Posting returns at once: the event joins one ordered stream that the system delivers later. The
// session tap sees the stream's events one at a time on the thread whose run loop it was added to,
// after its current callback has returned, never nested. HID-level posts pass the HID-level and
// listen-only taps too and move the pointer; the system key mapping applies to hardware presses
// only. A callback that overruns the system's timeout gets its tap disabled: that event passes on
// unchanged, later events bypass the tap, and a `TapDisabledByTimeout` callback follows on the tap
// thread; the callback re-enables the tap with `enable(true)`.

#include "Platform/Geometry.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

class RunLoop;

enum class EventType : std::uint32_t {
    Null = 0,
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    RightMouseDragged = 7,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
    ScrollWheel = 22,
    OtherMouseDown = 25,
    OtherMouseUp = 26,
    OtherMouseDragged = 27,
    TapDisabledByTimeout = 0xFFFFFFFE,
    TapDisabledByUserInput = 0xFFFFFFFF,
};

constexpr std::uint64_t eventMask(EventType type) {
    return std::uint64_t(1) << static_cast<std::uint32_t>(type);
}

namespace EventFlags {
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t numericPad = 0x200000;
inline constexpr std::uint64_t help = 0x400000;
inline constexpr std::uint64_t function = 0x800000; // "secondary Fn"
inline constexpr std::uint64_t nonCoalesced = 0x100;
// Side-specific bits, as the hardware sets them.
inline constexpr std::uint64_t leftControl = 0x1;
inline constexpr std::uint64_t leftShift = 0x2;
inline constexpr std::uint64_t rightShift = 0x4;
inline constexpr std::uint64_t leftCommand = 0x8;
inline constexpr std::uint64_t rightCommand = 0x10;
inline constexpr std::uint64_t leftOption = 0x20;
inline constexpr std::uint64_t rightOption = 0x40;
inline constexpr std::uint64_t rightControl = 0x2000;
} // namespace EventFlags

enum class EventField : int {
    MouseEventNumber = 0,
    MouseEventClickState = 1,
    MouseEventButtonNumber = 3,
    KeyboardEventAutorepeat = 8,
    KeyboardEventKeycode = 9,
    KeyboardEventKeyboardType = 10,
    ScrollWheelEventDeltaAxis1 = 11,
    ScrollWheelEventDeltaAxis2 = 12,
    EventTargetUnixProcessID = 41,
    EventSourceUserData = 42,
    EventSourceUnixProcessID = 44,
    ScrollWheelEventIsContinuous = 88,
    ScrollWheelEventFixedPtDeltaAxis1 = 93,
    ScrollWheelEventFixedPtDeltaAxis2 = 94,
    ScrollWheelEventPointDeltaAxis1 = 96,
    ScrollWheelEventPointDeltaAxis2 = 97,
};

enum class MouseButton : int { Left = 0, Right = 1, Center = 2 };
enum class ScrollUnit { Pixel, Line };

class Event {
  public:
    static constexpr size_t maxStringLength = 20;

    Event() = default;
    // The Unicode string comes from the current keyboard layout, without modifiers.
    static Event keyboard(std::uint16_t keyCode, bool down);
    // With the characters its source produced (the hardware's, after modifiers and dead keys).
    static Event keyboard(std::uint16_t keyCode, bool down, std::u16string characters);
    static Event mouse(EventType type, Point location, MouseButton button);
    static Event scrollWheel(ScrollUnit unit, std::int32_t axis1, std::int32_t axis2);

    EventType type() const { return type_; }
    void setType(EventType type) { type_ = type; }
    std::uint64_t flags() const { return flags_; }
    void setFlags(std::uint64_t flags) { flags_ = flags; }
    Point location() const { return location_; }
    void setLocation(Point location) { location_ = location; }
    std::uint64_t timestamp() const { return timestamp_; }
    void setTimestamp(std::uint64_t timestamp) { timestamp_ = timestamp; }

    std::int64_t integerField(EventField field) const;
    void setIntegerField(EventField field, std::int64_t value);
    double doubleField(EventField field) const;
    void setDoubleField(EventField field, double value);

    std::uint16_t keyCode() const {
        return static_cast<std::uint16_t>(integerField(EventField::KeyboardEventKeycode));
    }

    // Copies at most `maxLength` UTF-16 units; `length` gets the real length.
    std::u16string unicodeString(size_t maxLength, size_t& length) const;
    std::u16string unicodeString() const { return string_; }
    void setUnicodeString(std::u16string text);
    // Whether the string was set explicitly after creation (receivers then type it as it is).
    bool stringWasSet() const { return stringSet_; }

    bool operator==(const Event&) const = default;

  private:
    EventType type_ = EventType::Null;
    std::uint64_t flags_ = 0;
    Point location_;
    std::uint64_t timestamp_ = 0;
    std::map<int, std::int64_t> integers_;
    std::map<int, double> doubles_;
    std::u16string string_;
    bool stringSet_ = false;
};

enum class TapLocation { HID, Session, AnnotatedSession };
enum class TapPlacement { HeadInsert, TailAppend };
enum class TapOptions { Default, ListenOnly };

// Returns the event to pass on (possibly changed) or nothing to swallow it.
using TapCallback = std::function<std::optional<Event>(EventType type, Event& event)>;

class EventTap {
  public:
    virtual ~EventTap() = default;
    // Delivers to the callback on the thread that runs this run loop.
    virtual void addToRunLoop(std::shared_ptr<RunLoop> loop) = 0;
    virtual void enable(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    virtual void invalidate() = 0;
};

class EventSystem {
  public:
    virtual ~EventSystem() = default;
    virtual void post(TapLocation location, const Event& event) = 0;
    // Absent when the process lacks the permission (Accessibility for an active tap, Input
    // Monitoring for a listen-only one).
    virtual std::shared_ptr<EventTap> createTap(TapLocation location, TapPlacement placement,
                                                TapOptions options, std::uint64_t mask,
                                                TapCallback callback) = 0;
    virtual bool preflightListenAccess() = 0;
    virtual Point pointerLocation() = 0;
    // The modifier flags currently held on the hardware keyboard.
    virtual std::uint64_t currentFlags() = 0;
    // Whether the key is down on the hardware right now (the HID system's state), whatever the taps
    // saw of it.
    virtual bool hardwareKeyDown(std::uint16_t keyCode) = 0;
};

EventSystem& events();
void installEvents(std::shared_ptr<EventSystem> implementation);

} // namespace Platform
