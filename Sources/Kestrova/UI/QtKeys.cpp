/*
 * Converts keys both ways between Qt's key events and the platform's virtual key codes, with one
 * table serving both directions. Going from Qt, a key event is looked up by its Qt key, then
 * sorted into a kind of press and, where the shortcut strings have one, given a name. Going to Qt,
 * a platform event is looked up by its key code and rebuilt as a Qt event with its modifiers and
 * text. Nothing here keeps state between calls, so the functions can be called in any order.
 */
#include "Kestrova/UI/QtKeys.hpp"

#include "Kestrova/Keys/Shortcut.hpp"
#include "Platform/KeyCodes.hpp"

namespace Kestrova::UI::QtKeys {

namespace {

namespace Code = Platform::KeyCode;

// Each Qt key appears once in the table, but a code may appear twice, so the order of rows matters
// only when looking up by code: the first row wins.
struct KeyEntry {
    int qt;
    std::uint16_t code;
};
// Qt names what a key types; this is where that key sits, as the US layout has it. Shifted
// punctuation sits on the key of its unshifted partner.
constexpr KeyEntry kKeys[] = {
    {Qt::Key_A, Code::a},
    {Qt::Key_B, Code::b},
    {Qt::Key_C, Code::c},
    {Qt::Key_D, Code::d},
    {Qt::Key_E, Code::e},
    {Qt::Key_F, Code::f},
    {Qt::Key_G, Code::g},
    {Qt::Key_H, Code::h},
    {Qt::Key_I, Code::i},
    {Qt::Key_J, Code::j},
    {Qt::Key_K, Code::k},
    {Qt::Key_L, Code::l},
    {Qt::Key_M, Code::m},
    {Qt::Key_N, Code::n},
    {Qt::Key_O, Code::o},
    {Qt::Key_P, Code::p},
    {Qt::Key_Q, Code::q},
    {Qt::Key_R, Code::r},
    {Qt::Key_S, Code::s},
    {Qt::Key_T, Code::t},
    {Qt::Key_U, Code::u},
    {Qt::Key_V, Code::v},
    {Qt::Key_W, Code::w},
    {Qt::Key_X, Code::x},
    {Qt::Key_Y, Code::y},
    {Qt::Key_Z, Code::z},
    {Qt::Key_0, Code::digit0},
    {Qt::Key_1, Code::digit1},
    {Qt::Key_2, Code::digit2},
    {Qt::Key_3, Code::digit3},
    {Qt::Key_4, Code::digit4},
    {Qt::Key_5, Code::digit5},
    {Qt::Key_6, Code::digit6},
    {Qt::Key_7, Code::digit7},
    {Qt::Key_8, Code::digit8},
    {Qt::Key_9, Code::digit9},
    {Qt::Key_Minus, Code::minus},
    {Qt::Key_Underscore, Code::minus},
    {Qt::Key_Equal, Code::equal},
    {Qt::Key_Plus, Code::equal},
    {Qt::Key_BracketLeft, Code::leftBracket},
    {Qt::Key_BraceLeft, Code::leftBracket},
    {Qt::Key_BracketRight, Code::rightBracket},
    {Qt::Key_BraceRight, Code::rightBracket},
    {Qt::Key_Semicolon, Code::semicolon},
    {Qt::Key_Colon, Code::semicolon},
    {Qt::Key_Apostrophe, Code::quote},
    {Qt::Key_QuoteDbl, Code::quote},
    {Qt::Key_Comma, Code::comma},
    {Qt::Key_Less, Code::comma},
    {Qt::Key_Period, Code::period},
    {Qt::Key_Greater, Code::period},
    {Qt::Key_Slash, Code::slash},
    {Qt::Key_Question, Code::slash},
    {Qt::Key_Backslash, Code::backslash},
    {Qt::Key_Bar, Code::backslash},
    {Qt::Key_QuoteLeft, Code::grave},
    {Qt::Key_AsciiTilde, Code::grave},
    {Qt::Key_Return, Code::returnKey},
    {Qt::Key_Enter, Code::keypadEnter},
    {Qt::Key_Tab, Code::tab},
    {Qt::Key_Backtab, Code::tab},
    {Qt::Key_Space, Code::space},
    {Qt::Key_Backspace, Code::deleteKey},
    {Qt::Key_Escape, Code::escape},
    {Qt::Key_Delete, Code::forwardDelete},
    {Qt::Key_Home, Code::home},
    {Qt::Key_End, Code::end},
    {Qt::Key_PageUp, Code::pageUp},
    {Qt::Key_PageDown, Code::pageDown},
    {Qt::Key_Help, Code::help},
    {Qt::Key_Left, Code::left},
    {Qt::Key_Right, Code::right},
    {Qt::Key_Up, Code::up},
    {Qt::Key_Down, Code::down},
    {Qt::Key_F1, Code::f1},
    {Qt::Key_F2, Code::f2},
    {Qt::Key_F3, Code::f3},
    {Qt::Key_F4, Code::f4},
    {Qt::Key_F5, Code::f5},
    {Qt::Key_F6, Code::f6},
    {Qt::Key_F7, Code::f7},
    {Qt::Key_F8, Code::f8},
    {Qt::Key_F9, Code::f9},
    {Qt::Key_F10, Code::f10},
    {Qt::Key_F11, Code::f11},
    {Qt::Key_F12, Code::f12},
};

// These are compared with an event's key, not with its modifier flags, so a letter typed with
// Shift held does not match.
constexpr int kModifierKeys[] = {Qt::Key_Shift, Qt::Key_Control,  Qt::Key_Meta,    Qt::Key_Alt,
                                 Qt::Key_AltGr, Qt::Key_CapsLock, Qt::Key_Super_L, Qt::Key_Super_R};

// The order of the rows is the order in which the prefixes are written.
struct ModifierEntry {
    Qt::KeyboardModifier qt;
    const char* prefix;
};
// Qt's Meta is the Command key; Control is Control.
constexpr ModifierEntry kModifiers[] = {{Qt::MetaModifier, "cmd+"},
                                        {Qt::ControlModifier, "ctrl+"},
                                        {Qt::AltModifier, "opt+"},
                                        {Qt::ShiftModifier, "shift+"}};

} // namespace

// Goes by the Qt key alone, so underscore and minus both give the code of the minus key. A key
// outside the table, such as F13, gives nothing.
std::optional<std::uint16_t> keyCode(const QKeyEvent& event) {
    for (auto& entry : kKeys)
        if (entry.qt == event.key()) return entry.code;
    return std::nullopt;
}

// Flags other than these five are dropped.
Qt::KeyboardModifiers modifiers(std::uint64_t flags) {
    namespace Flag = Platform::EventFlags;
    Qt::KeyboardModifiers held;
    if (flags & Flag::command) held |= Qt::MetaModifier;
    if (flags & Flag::control) held |= Qt::ControlModifier;
    if (flags & Flag::option) held |= Qt::AltModifier;
    if (flags & Flag::shift) held |= Qt::ShiftModifier;
    if (flags & Flag::numericPad) held |= Qt::KeypadModifier;
    return held;
}

std::unique_ptr<QKeyEvent> keyEvent(const Platform::Event& event) {
    auto type = event.type();
    if (type != Platform::EventType::KeyDown && type != Platform::EventType::KeyUp) return nullptr;
    auto code = event.keyCode();
    // Stays unknown for a code the table lacks; the event is still made, with its native code and
    // text.
    int key = Qt::Key_unknown;
    // Stopping at the first row gives the unshifted key: the minus key with Shift held arrives as
    // Key_Minus plus the Shift modifier, and Shift with Tab as Key_Tab, not Key_Backtab.
    for (auto& entry : kKeys)
        if (entry.code == code) {
            key = entry.qt;
            break;
        }
    auto typed = event.unicodeString();
    auto text = QString::fromUtf16(typed.data(), static_cast<qsizetype>(typed.size()));
    // Control empties the text below just as Command does, while Option and Shift leave it, since
    // they take part in typing characters.
    auto held = modifiers(event.flags());
    // A chord with Command types nothing into a field.
    if (held & (Qt::MetaModifier | Qt::ControlModifier)) text.clear();
    bool repeat = event.integerField(Platform::EventField::KeyboardEventAutorepeat) != 0;
    // The 0 is the native scan code. The flags are narrowed to 32 bits, so any higher ones do not
    // reach the native modifiers.
    return std::make_unique<QKeyEvent>(type == Platform::EventType::KeyDown ? QEvent::KeyPress
                                                                            : QEvent::KeyRelease,
                                       key, held, 0, code, static_cast<quint32>(event.flags()), text, repeat);
}

bool isModifierOnly(const QKeyEvent& event) {
    for (int key : kModifierKeys)
        if (key == event.key()) return true;
    return false;
}

Press press(const QKeyEvent& event) {
    // Has to come first: modifier keys are not in the key table and would otherwise end up as
    // unnamed.
    if (isModifierOnly(event)) return {PressKind::modifierOnly, {}};
    auto code = keyCode(event);
    // An absent code compares unequal to Escape and falls through. Escape is settled before the
    // names are consulted, so it is never reported as a named key.
    if (code == Code::escape) return {PressKind::escape, {}};
    auto& names = Shortcut::keyNames();
    // A key without a code takes the same path as a code without a name, and the empty optional is
    // never dereferenced.
    auto named = code ? names.find(*code) : names.end();
    if (named == names.end()) return {PressKind::unnamed, {}};
    return {PressKind::named, named->second};
}

// Command and Shift together give "cmd+shift+", ready for a key name to be appended; no modifiers
// give an empty string. The keypad modifier has no row and adds nothing.
std::string modifierPrefix(Qt::KeyboardModifiers modifiers) {
    std::string prefix;
    for (auto& entry : kModifiers)
        if (modifiers.testFlag(entry.qt)) prefix += entry.prefix;
    return prefix;
}

} // namespace Kestrova::UI::QtKeys
