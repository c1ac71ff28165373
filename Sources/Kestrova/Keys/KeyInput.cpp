/*
 * The constructor turns a raw event into text in two steps: it first settles what the key types,
 * asking the keyboard layout where the event is silent or ignores Shift, and then derives the
 * character without Shift from that. `vimKey` reads only the stored fields, so it works the same
 * for inputs built by hand. It tests Esc first, then modifiers, then named keys, and leaves the
 * remainder to `characterRule`.
 */
#include "Kestrova/Keys/KeyInput.hpp"

#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Utf.hpp"

#include <string_view>
#include <utility>

namespace Kestrova {

namespace {

namespace Flags = Platform::EventFlags;
namespace KeyCode = Platform::KeyCode;
using KsVim::Key;
using KsVim::Special;

// Shifted US punctuation to its unshifted partner.
constexpr std::pair<char, char> unshiftedPunctuation[] = {
    {'!', '1'}, {'@', '2'}, {'#', '3'}, {'$', '4'}, {'%', '5'},  {'^', '6'}, {'&', '7'},
    {'*', '8'}, {'(', '9'}, {')', '0'}, {'_', '-'}, {'+', '='},  {'{', '['}, {'}', ']'},
    {'|', '\\'}, {':', ';'}, {'"', '\''}, {'<', ','}, {'>', '.'}, {'?', '/'}, {'~', '`'},
};

// A letter followed by a combining accent is two code points but one character, so it is passed on
// as a whole sequence.
KsVim::Character characterOf(const std::string& cluster) {
    auto scalars = Unicode::codePoints(cluster);
    if (scalars.size() == 1) return KsVim::Character(scalars.front());
    return KsVim::Character(std::u32string_view(scalars));
}

bool isFunctionKeyCode(std::uint16_t code) {
    // The block of codes from F5 to F12 holds F3 to F14 and F16 but F4; F1, F2, F4 and Help lie outside.
    return (code >= KeyCode::f5 && code <= KeyCode::f12) || code == KeyCode::help || code == KeyCode::f4 ||
           code == KeyCode::f2 || code == KeyCode::f1;
}

bool isLineBreak(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

std::optional<Key> characterRule(const KeyInput& key) {
    if (isFunctionKeyCode(key.keyCode)) return std::nullopt;
    // With Control held the typed text may be a control code, so the unshifted character is used:
    // Control-Shift-D arrives as "d" and gives Ctrl-d.
    if (key.flags & Flags::control) {
        if (key.unshifted.empty()) return std::nullopt;
        return Key::ctrl(characterOf(Unicode::firstCharacter(Unicode::lowercased(key.unshifted))));
    }
    auto first = Unicode::firstCharacter(key.characters);
    if (first.empty()) return std::nullopt;
    auto scalars = Unicode::codePoints(first);
    if (isLineBreak(scalars.front())) return std::nullopt;
    // Control codes, Delete and the private-use range that Apple platforms use for function keys
    // are not text; one such code point rejects the whole character.
    for (char32_t scalar : scalars)
        if (scalar <= 0x1F || scalar == 0x7F || (scalar >= 0xF700 && scalar <= 0xF8FF)) return std::nullopt;
    return Key::character(characterOf(first));
}

} // namespace

KeyInput::KeyInput(const Platform::Event& event) {
    keyCode = event.keyCode();
    flags = event.flags();
    isRepeat = event.integerField(Platform::EventField::KeyboardEventAutorepeat) != 0;
    size_t length = 0;
    characters = Platform::toUtf8(event.unicodeString(8, length));
    bool shift = flags & Flags::shift;
    bool option = flags & Flags::option;
    bool commandOrControl = flags & (Flags::command | Flags::control);
    // With Command or Control held, empty text stays empty, as the press is not meant to type.
    if (characters.empty() && !commandOrControl)
        characters = Layout::character(keyCode, shift, option).value_or("");
    if (shift && !commandOrControl) {
        // Some sources say Shift yet carry the unshifted character.
        auto plain = Layout::character(keyCode, false, option);
        // Shift with "a" on a key whose shifted character is "A" becomes "A". Text that differs
        // from the plain character is kept as the event gave it.
        if (plain && *plain == characters) {
            auto shifted = Layout::character(keyCode, true, option);
            if (shifted && *shifted != characters) characters = *shifted;
        }
    }
    auto plainKey = Layout::character(keyCode, false, false);
    auto scalars = Unicode::codePoints(characters);
    if (plainKey && ((flags & Flags::control) || characters.empty())) {
        unshifted = *plainKey;
    } else if (!scalars.empty() && scalars.front() >= 1 && scalars.front() <= 31) {
        // Setting these bits turns a control code back into its letter: 0x04 | 0x60 = 0x64, "d".
        // This serves when the layout has no character for the key.
        unshifted = std::string(1, static_cast<char>(scalars.front() | 0x60));
    } else {
        unshifted.clear();
        auto first = Unicode::firstCharacter(characters);
        // The table covers ASCII punctuation of the US layout, so ":" gives ";". Text it does not
        // list is lowercased below, "A" to "a".
        for (auto [shifted, plain] : unshiftedPunctuation)
            if (first.size() == 1 && first[0] == shifted) unshifted = std::string(1, plain);
        if (unshifted.empty()) unshifted = Unicode::lowercased(characters);
    }
}

std::optional<Key> KeyInput::vimKey() const {
    bool control = flags & Flags::control;
    bool option = flags & Flags::option;
    bool command = flags & Flags::command;
    bool shift = flags & Flags::shift;
    if (keyCode == KeyCode::escape) return Key::esc();
    // Comes before the modifier test, so Control-[ is Esc even with Command or Option also down.
    if (keyCode == KeyCode::leftBracket && control) return Key::esc();
    bool optionAlone = option && !control && !command;
    // Refuses Command in any combination and Option together with Control. Control alone and
    // Option alone go on.
    if ((command || option) && !optionAlone) return std::nullopt;
    // Option alone can type characters of its own, so its text is used as it stands; a press that
    // types nothing is refused.
    if (optionAlone) {
        if (characters.empty()) return std::nullopt;
        if (keyCode == KeyCode::returnKey || keyCode == KeyCode::keypadEnter) return Key::enter();
        if (keyCode == KeyCode::tab) return Key::tab();
        if (keyCode == KeyCode::deleteKey) return Key::backspace();
        return characterRule(*this);
    }
    switch (keyCode) {
    case KeyCode::returnKey:
    case KeyCode::keypadEnter:
        return Key::enter();
    case KeyCode::tab:
        return Key::tab();
    case KeyCode::deleteKey:
        return Key::backspace();
    case KeyCode::home:
        return Key::specialKey(Special::home);
    case KeyCode::end:
        return Key::specialKey(Special::end);
    case KeyCode::pageUp:
        return Key::specialKey(Special::pageUp);
    case KeyCode::pageDown:
        return Key::specialKey(Special::pageDown);
    case KeyCode::forwardDelete:
        return Key::specialKey(Special::forwardDelete);
    case KeyCode::left:
        // Control wins over Shift, so Control-Shift-Left gives `ctrlLeft`. Up and Down look at
        // Shift only.
        return Key::specialKey(control ? Special::ctrlLeft : shift ? Special::shiftLeft : Special::left);
    case KeyCode::right:
        return Key::specialKey(control ? Special::ctrlRight : shift ? Special::shiftRight : Special::right);
    case KeyCode::down:
        return Key::specialKey(shift ? Special::shiftDown : Special::down);
    case KeyCode::up:
        return Key::specialKey(shift ? Special::shiftUp : Special::up);
    default:
        return characterRule(*this);
    }
}

} // namespace Kestrova
