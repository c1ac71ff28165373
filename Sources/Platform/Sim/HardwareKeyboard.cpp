#include "Platform/Sim/HardwareKeyboard.hpp"

#include "Platform/InputSources.hpp"
#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Sim/KeyboardLayouts.hpp"

#include <map>

namespace Platform::Sim {

namespace {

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
        return {56, shift, leftShift, 0xE1};
    case ModifierKey::RightShift:
        return {60, shift, rightShift, 0xE5};
    case ModifierKey::LeftControl:
        return {59, control, leftControl, 0xE0};
    case ModifierKey::RightControl:
        return {62, control, rightControl, 0xE4};
    case ModifierKey::LeftOption:
        return {58, option, leftOption, 0xE2};
    case ModifierKey::RightOption:
        return {61, option, rightOption, 0xE6};
    case ModifierKey::LeftCommand:
        return {55, command, leftCommand, 0xE3};
    case ModifierKey::RightCommand:
        return {54, command, rightCommand, 0xE7};
    case ModifierKey::Function:
        return {63, function, 0, 0};
    case ModifierKey::CapsLock:
        return {57, capsLock, 0, 0x39};
    }
    return {};
}

// Keys a mapping may produce, by HID usage.
std::optional<std::uint16_t> keyCodeForUsage(std::uint32_t usage) {
    switch (usage) {
    case 0x6C:
        return 64; // F17
    case 0x6D:
        return 79; // F18
    case 0x6E:
        return 80; // F19
    case 0x6F:
        return 90; // F20
    case 0x29:
        return 53; // Escape
    default:
        return std::nullopt;
    }
}

// What the system reports for keys that type no character: private-use function-key codes for
// arrows, function and navigation keys, and DEL for the Delete key.
std::optional<char16_t> reportedCharacter(std::uint16_t keyCode) {
    static const std::map<std::uint16_t, char16_t> reported = {
        {126, 0xF700}, {125, 0xF701}, {123, 0xF702}, {124, 0xF703}, {122, 0xF704}, {120, 0xF705},
        {99, 0xF706},  {118, 0xF707}, {96, 0xF708},  {97, 0xF709},  {98, 0xF70A},  {100, 0xF70B},
        {101, 0xF70C}, {109, 0xF70D}, {103, 0xF70E}, {111, 0xF70F}, {105, 0xF710}, {107, 0xF711},
        {113, 0xF712}, {106, 0xF713}, {64, 0xF714},  {79, 0xF715},  {80, 0xF716},  {90, 0xF717},
        {117, 0xF728}, {115, 0xF729}, {119, 0xF72B}, {116, 0xF72C}, {121, 0xF72D}, {114, 0xF746},
        {51, 0x7F},
    };
    auto found = reported.find(keyCode);
    if (found == reported.end()) return std::nullopt;
    return found->second;
}

} // namespace

std::optional<std::uint16_t> HardwareKeyboard::mappedKey(ModifierKey key) const {
    auto usage = info(key).usage;
    if (!usage) return std::nullopt;
    auto mapping = desktop_.systemKeyMapping();
    auto found = mapping.find(usage);
    if (found == mapping.end()) return std::nullopt;
    return keyCodeForUsage(found->second);
}

void HardwareKeyboard::keyEvent(std::uint16_t keyCode, bool down, bool autorepeat) {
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
        source->layout->translate(keyCode, autorepeat ? KeyAction::AutoKey : KeyAction::Down,
                                  modifierState(flags), 40, false, state, Event::maxStringLength, text);
    }
    if (auto reported = reportedCharacter(keyCode)) text = std::u16string(1, *reported);
    auto event = Event::keyboard(keyCode, down, text);
    event.setIntegerField(EventField::KeyboardEventAutorepeat, autorepeat ? 1 : 0);
    event.setFlags(flags);
    desktop_.postHardware(event);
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

void HardwareKeyboard::repeat(std::uint16_t keyCode, int times) {
    down(keyCode);
    for (int i = 0; i < times; ++i)
        keyEvent(keyCode, true, true);
    up(keyCode);
}

void HardwareKeyboard::hold(ModifierKey key) {
    if (auto mapped = mappedKey(key)) {
        down(*mapped);
        return;
    }
    auto modifier = info(key);
    if (key == ModifierKey::CapsLock) {
        capsLock_ = !capsLock_;
    } else {
        flags_ |= modifier.generic | modifier.side;
    }
    Event event;
    event.setType(EventType::FlagsChanged);
    event.setIntegerField(EventField::KeyboardEventKeycode, modifier.keyCode);
    event.setFlags(flags_ | EventFlags::nonCoalesced | (capsLock_ ? EventFlags::capsLock : 0));
    desktop_.setHeldFlags(event.flags());
    desktop_.postHardware(event);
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
        for (auto [generic, both] : sides)
            if (generic == modifier.generic && !(flags_ & both)) flags_ &= ~generic;
        if (key == ModifierKey::Function) flags_ &= ~EventFlags::function;
    }
    Event event;
    event.setType(EventType::FlagsChanged);
    event.setIntegerField(EventField::KeyboardEventKeycode, modifier.keyCode);
    event.setFlags(flags_ | EventFlags::nonCoalesced | (capsLock_ ? EventFlags::capsLock : 0));
    desktop_.setHeldFlags(event.flags());
    desktop_.postHardware(event);
}

void HardwareKeyboard::chord(std::initializer_list<ModifierKey> modifiers, std::uint16_t keyCode) {
    for (auto key : modifiers)
        hold(key);
    press(keyCode);
    for (auto it = modifiers.end(); it != modifiers.begin();)
        release(*--it);
}

bool HardwareKeyboard::type(std::string_view text) {
    auto source = inputSources().currentKeyboardLayoutInputSource();
    if (!source || !source->layout) return false;
    bool all = true;
    auto units = toUtf16(std::string(text));
    for (char16_t unit : units) {
        if (unit == u'\n') {
            press(KeyCode::returnKey);
            continue;
        }
        if (unit == u'\t') {
            press(KeyCode::tab);
            continue;
        }
        bool found = false;
        for (std::uint32_t state : {0u, ModifierKeyState::shift, ModifierKeyState::option,
                                    ModifierKeyState::shift | ModifierKeyState::option}) {
            for (std::uint16_t code = 0; code < 128 && !found; ++code) {
                std::uint32_t dead = 0;
                std::u16string out;
                if (!source->layout->translate(code, KeyAction::Down, state, 40, false, dead, 4, out))
                    continue;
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
