/*
 * Turns presses of physical keys into key and flags-changed events and hands each to the desktop's
 * hardware stream with the time it is due. hold and release keep the modifier bits in flags_, with
 * Caps Lock apart in capsLock_, and keyEvent reads both for a key's flags and for the text the
 * current layout gives. deadKeyState_ carries a pending accent from one key-down to the next. type
 * moves due_ ahead to pace its presses, and post never goes before due_, so later events queue
 * behind typing that still waits.
 */
#include "Platform/Sim/HardwareKeyboard.hpp"

#include "Platform/InputSources.hpp"
#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Sim/KeyboardLayouts.hpp"

#include <map>

namespace Platform::Sim {

namespace {

// `generic` is the bit both sides of a modifier share and `side` the bit of this one key. A zero
// `usage` means the key cannot be looked up in the system key mapping.
struct ModifierInfo {
    std::uint16_t keyCode;
    std::uint64_t generic;
    std::uint64_t side;
    std::uint32_t usage; // HID keyboard usage
};

ModifierInfo info(ModifierKey key) {
    using namespace EventFlags;
    switch (key) {
    case ModifierKey::LeftShift:
        return {KeyCode::shift, shift, leftShift, 0xE1};
    case ModifierKey::RightShift:
        return {KeyCode::rightShift, shift, rightShift, 0xE5};
    case ModifierKey::LeftControl:
        return {KeyCode::control, control, leftControl, 0xE0};
    case ModifierKey::RightControl:
        return {KeyCode::rightControl, control, rightControl, 0xE4};
    case ModifierKey::LeftOption:
        return {KeyCode::option, option, leftOption, 0xE2};
    case ModifierKey::RightOption:
        return {KeyCode::rightOption, option, rightOption, 0xE6};
    case ModifierKey::LeftCommand:
        return {KeyCode::command, command, leftCommand, 0xE3};
    case ModifierKey::RightCommand:
        return {KeyCode::rightCommand, command, rightCommand, 0xE7};
    // Fn has no side bit and no usage, so mappedKey reports it as unmapped and release clears its
    // generic bit separately.
    case ModifierKey::Function:
        return {KeyCode::function, function, 0, 0};
    case ModifierKey::CapsLock:
        return {KeyCode::capsLock, capsLock, 0, 0x39};
    }
    return {};
}

// Keys a mapping may produce, by HID usage.
std::optional<std::uint16_t> keyCodeForUsage(std::uint32_t usage) {
    switch (usage) {
    case 0x6C:
        return KeyCode::f17;
    case 0x6D:
        return KeyCode::f18;
    case 0x6E:
        return KeyCode::f19;
    case 0x6F:
        return KeyCode::f20;
    case 0x29:
        return KeyCode::escape;
    default:
        return std::nullopt;
    }
}

// What the system reports for keys that type no character: private-use function-key codes for
// arrows, function and navigation keys, and DEL for the Delete key.
std::optional<char16_t> reportedCharacter(std::uint16_t keyCode) {
    static const std::map<std::uint16_t, char16_t> reported = {
        {KeyCode::up, 0xF700},
        {KeyCode::down, 0xF701},
        {KeyCode::left, 0xF702},
        {KeyCode::right, 0xF703},
        {KeyCode::f1, 0xF704},
        {KeyCode::f2, 0xF705},
        {KeyCode::f3, 0xF706},
        {KeyCode::f4, 0xF707},
        {KeyCode::f5, 0xF708},
        {KeyCode::f6, 0xF709},
        {KeyCode::f7, 0xF70A},
        {KeyCode::f8, 0xF70B},
        {KeyCode::f9, 0xF70C},
        {KeyCode::f10, 0xF70D},
        {KeyCode::f11, 0xF70E},
        {KeyCode::f12, 0xF70F},
        {KeyCode::f13, 0xF710},
        {KeyCode::f14, 0xF711},
        {KeyCode::f15, 0xF712},
        {KeyCode::f16, 0xF713},
        {KeyCode::f17, 0xF714},
        {KeyCode::f18, 0xF715},
        {KeyCode::f19, 0xF716},
        {KeyCode::f20, 0xF717},
        {KeyCode::forwardDelete, 0xF728},
        {KeyCode::home, 0xF729},
        {KeyCode::end, 0xF72B},
        {KeyCode::pageUp, 0xF72C},
        {KeyCode::pageDown, 0xF72D},
        {KeyCode::help, 0xF746},
        {KeyCode::deleteKey, 0x7F},
    };
    auto found = reported.find(keyCode);
    if (found == reported.end()) return std::nullopt;
    return found->second;
}

} // namespace

// Looks the modifier's usage up in the system mapping: Caps Lock (0x39) mapped to 0x6D gives F18.
// A target that keyCodeForUsage does not list gives nothing, just like no mapping, and the key
// then acts as the plain modifier.
std::optional<std::uint16_t> HardwareKeyboard::mappedKey(ModifierKey key) const {
    auto usage = info(key).usage;
    if (!usage) return std::nullopt;
    auto mapping = desktop_.systemKeyMapping();
    auto found = mapping.find(usage);
    if (found == mapping.end()) return std::nullopt;
    return keyCodeForUsage(found->second);
}

void HardwareKeyboard::keyEvent(std::uint16_t keyCode, bool down, bool autorepeat) {
    // Caps Lock is added here because flags_ never holds it.
    std::uint64_t flags = flags_ | EventFlags::nonCoalesced | (capsLock_ ? EventFlags::capsLock : 0);
    if (isArrowKey(keyCode))
        flags |= EventFlags::function | EventFlags::numericPad;
    else if (isFunctionKey(keyCode))
        flags |= EventFlags::function;
    else if (isKeypadKey(keyCode))
        flags |= EventFlags::numericPad;
    std::u16string text;
    if (auto source = inputSources().currentKeyboardLayoutInputSource(); source && source->layout) {
        // Only a key-down moves the dead-key state on; the key-up carries the same characters.
        std::uint32_t upState = deadKeyState_;
        auto& state = down ? deadKeyState_ : upState;
        // The action is Down even for a key-up, because a table layout answers Up with no text.
        // Without a current layout the text stays empty and the event is still posted.
        source->layout->translate(keyCode, autorepeat ? KeyAction::AutoKey : KeyAction::Down,
                                  modifierState(flags), 40, false, state, Event::maxStringLength, text);
    }
    // Replaces what the layout gave: Home translates to 0x01 but is reported as 0xF729, and Delete
    // turns from 0x08 into 0x7F. This comes after translate so that the dead-key state still moves
    // on.
    if (auto reported = reportedCharacter(keyCode)) text = std::u16string(1, *reported);
    auto event = Event::keyboard(keyCode, down, text);
    event.setIntegerField(EventField::KeyboardEventAutorepeat, autorepeat ? 1 : 0);
    event.setFlags(flags);
    post(event);
}

// An idle keyboard has due_ in the past, so the event is due now; during paced typing it waits
// until due_.
void HardwareKeyboard::post(Event event) {
    desktop_.postHardware(std::move(event), std::max(due_, Clock::now()));
}

// A modifier held in the middle of paced typing counts as held when its turn comes (the stream
// takes note then); one pressed now counts at once.
void HardwareKeyboard::postFlags(Event event) {
    if (due_ <= Clock::now()) desktop_.setHeldFlags(event.flags());
    post(std::move(event));
}

void HardwareKeyboard::down(std::uint16_t keyCode) {
    keyEvent(keyCode, true, false);
}
void HardwareKeyboard::up(std::uint16_t keyCode) {
    keyEvent(keyCode, false, false);
}

void HardwareKeyboard::press(std::uint16_t keyCode) {
    down(keyCode);
    up(keyCode);
}

// `times` counts the repeats after the first key-down: 3 gives one plain key-down, three
// autorepeat key-downs and one key-up, and 0 is the same as press.
void HardwareKeyboard::repeat(std::uint16_t keyCode, int times) {
    down(keyCode);
    for (int i = 0; i < times; ++i)
        keyEvent(keyCode, true, true);
    up(keyCode);
}

// A mapped modifier is sent as an ordinary key-down and leaves flags_ and capsLock_ untouched, so
// the keys that follow carry no trace of it. release asks for the mapping again, so the mapping
// must not change between the two.
void HardwareKeyboard::hold(ModifierKey key) {
    if (auto mapped = mappedKey(key)) {
        down(*mapped);
        return;
    }
    auto modifier = info(key);
    // Caps Lock toggles on the press and release leaves it alone, so it takes a second hold to
    // switch it off.
    if (key == ModifierKey::CapsLock) {
        capsLock_ = !capsLock_;
    } else {
        flags_ |= modifier.generic | modifier.side;
    }
    Event event;
    event.setType(EventType::FlagsChanged);
    event.setIntegerField(EventField::KeyboardEventKeycode, modifier.keyCode);
    event.setFlags(flags_ | EventFlags::nonCoalesced | (capsLock_ ? EventFlags::capsLock : 0));
    postFlags(event);
}

void HardwareKeyboard::release(ModifierKey key) {
    if (auto mapped = mappedKey(key)) {
        up(*mapped);
        return;
    }
    auto modifier = info(key);
    if (key != ModifierKey::CapsLock) {
        flags_ &= ~modifier.side;
        // The generic bit stays while the other side's key of the same kind is still held.
        static constexpr std::pair<std::uint64_t, std::uint64_t> sides[] = {
            {EventFlags::shift, EventFlags::leftShift | EventFlags::rightShift},
            {EventFlags::control, EventFlags::leftControl | EventFlags::rightControl},
            {EventFlags::option, EventFlags::leftOption | EventFlags::rightOption},
            {EventFlags::command, EventFlags::leftCommand | EventFlags::rightCommand},
        };
        // With both Shift keys down, releasing the left one clears leftShift but keeps shift,
        // since rightShift is still set; releasing the right one then clears shift too.
        for (auto [generic, both] : sides)
            if (generic == modifier.generic && !(flags_ & both)) flags_ &= ~generic;
        if (key == ModifierKey::Function) flags_ &= ~EventFlags::function;
    }
    Event event;
    event.setType(EventType::FlagsChanged);
    event.setIntegerField(EventField::KeyboardEventKeycode, modifier.keyCode);
    event.setFlags(flags_ | EventFlags::nonCoalesced | (capsLock_ ? EventFlags::capsLock : 0));
    postFlags(event);
}

// The modifiers go down in the order given and come up in reverse, so Command, Shift and a key end
// with Shift up, then Command up. The key's own events carry the flags of them all.
void HardwareKeyboard::chord(std::initializer_list<ModifierKey> modifiers, std::uint16_t keyCode) {
    for (auto key : modifiers)
        hold(key);
    press(keyCode);
    for (auto it = modifiers.end(); it != modifiers.begin();)
        release(*--it);
}

bool HardwareKeyboard::type(std::string_view text, Duration interval) {
    auto source = inputSources().currentKeyboardLayoutInputSource();
    if (!source || !source->layout) return false;
    bool all = true;
    auto units = toUtf16(std::string(text));
    bool first = true;
    for (char16_t unit : units) {
        // With an interval of 10 ms and an idle keyboard, "abc" is due at about 0, 10 and 20 ms.
        // due_ stays at 20 afterwards, which holds later presses back. The step is per UTF-16
        // unit, including a unit no key types.
        if (!first && interval > Duration::zero()) due_ = std::max(due_, Clock::now()) + interval;
        first = false;
        // The Return key's character is '\r', so searching the layout for '\n' would not find it.
        if (unit == u'\n') {
            press(KeyCode::returnKey);
            continue;
        }
        if (unit == u'\t') {
            press(KeyCode::tab);
            continue;
        }
        bool found = false;
        // States are tried from the fewest modifiers up, and within one state the lowest key code
        // wins. On the German layout "^" is a dead key when plain, so the search ends at
        // Shift+Option+6.
        for (std::uint32_t state : {0u, ModifierKeyState::shift, ModifierKeyState::option,
                                    ModifierKeyState::shift | ModifierKeyState::option}) {
            for (std::uint16_t code = 0; code < 128 && !found; ++code) {
                std::uint32_t dead = 0;
                std::u16string out;
                if (!source->layout->translate(code, KeyAction::Down, state, 40, false, dead, 4, out))
                    continue;
                // Dead keys are passed over, so a character that needs an accent first, such as é
                // on the US layout, counts as not found.
                if (dead != 0 || out != std::u16string(1, unit)) continue;
                found = true;
                if (state & ModifierKeyState::shift) hold(ModifierKey::LeftShift);
                if (state & ModifierKeyState::option) hold(ModifierKey::LeftOption);
                press(code);
                if (state & ModifierKeyState::option) release(ModifierKey::LeftOption);
                if (state & ModifierKeyState::shift) release(ModifierKey::LeftShift);
            }
            if (found) break;
        }
        all = all && found;
    }
    return all;
}

} // namespace Platform::Sim
