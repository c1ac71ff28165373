#pragma once
// HardwareKeyboard: the machine's physical keyboard. Presses enter the event stream at the HID
// level exactly as real ones do: with the real flags (side-specific modifier bits, Caps Lock, Fn
// on arrows and function keys, the numeric-pad flag), the characters the current layout gives
// (control characters with Control, dead-key state across presses), autorepeat, and the system
// key mapping applied (a modifier mapped to F18 sends F18 key-downs and key-ups).

#include "Platform/Sim/Desktop.hpp"

#include <initializer_list>
#include <string_view>

namespace Platform::Sim {

enum class ModifierKey {
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftOption,
    RightOption,
    LeftCommand,
    RightCommand,
    Function,
    CapsLock,
};

class HardwareKeyboard {
  public:
    explicit HardwareKeyboard(Desktop& desktop) : desktop_(desktop) {}

    void down(std::uint16_t keyCode);
    void up(std::uint16_t keyCode);
    void press(std::uint16_t keyCode);
    void repeat(std::uint16_t keyCode, int times); // key-downs with the autorepeat field set
    // One autorepeat key-down of a key held with `down`, as the system sends while it stays down.
    void autorepeat(std::uint16_t keyCode) { keyEvent(keyCode, true, true); }
    void hold(ModifierKey key);
    void release(ModifierKey key);
    void chord(std::initializer_list<ModifierKey> modifiers, std::uint16_t keyCode);
    // Types text through the current layout (Shift and Option as needed); characters no key types
    // are skipped and reported false. With an interval, each character's press comes that long
    // after the previous one, as a person types: the call returns at once, the presses wait in
    // the stream for their time, and every later press of this keyboard comes after them.
    bool type(std::string_view text, Duration interval = Duration::zero());

    std::uint64_t flags() const { return flags_; }
    bool capsLockOn() const { return capsLock_; }

  private:
    void keyEvent(std::uint16_t keyCode, bool down, bool autorepeat);
    void post(Event event);
    void postFlags(Event event);
    std::optional<std::uint16_t> mappedKey(ModifierKey key) const;

    Desktop& desktop_;
    std::uint64_t flags_ = 0;
    bool capsLock_ = false;
    std::uint32_t deadKeyState_ = 0;
    Clock::time_point due_{}; // when the next press enters the stream (while typing at an interval)
};

} // namespace Platform::Sim
