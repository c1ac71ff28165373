/*
 * Translates key codes and modifier states into text from per-layout tables, and builds those
 * tables for five layouts. TableLayout::translate takes the keys that are the same everywhere
 * first, then the layout's dead keys and its four layers, and last joins the result with an accent
 * left pending by an earlier call. That pending accent lives in the caller's deadKeyState, so a
 * table is not changed by use and one instance serves every caller. Layouts start with addLetters,
 * refine keys with set or direct writes, and may end with dead keys. modifierState turns event
 * flags into the state translate expects.
 */
#include "Platform/Sim/KeyboardLayouts.hpp"

#include "Platform/Events.hpp"

#include <set>

namespace Platform::Sim {

namespace {

// translate looks here before the layout's own keys and ignores the modifiers for these, so a
// layout cannot redefine them and Shift or Control does not change their character.
const std::map<std::uint16_t, char16_t> fixedKeys = {
    {KeyCode::returnKey, u'\r'},
    {KeyCode::tab, u'\t'},
    {KeyCode::space, u' '},
    {KeyCode::deleteKey, 0x08},
    {KeyCode::escape, 0x1B},
    {KeyCode::keypadEnter, 0x03},
    {KeyCode::help, 0x05},
    {KeyCode::home, 0x01},
    {KeyCode::pageUp, 0x0B},
    {KeyCode::forwardDelete, 0x7F},
    {KeyCode::end, 0x04},
    {KeyCode::pageDown, 0x0C},
    {KeyCode::left, 0x1C},
    {KeyCode::right, 0x1D},
    {KeyCode::down, 0x1F},
    {KeyCode::up, 0x1E},
    {KeyCode::keypadClear, 0x1B},
    {KeyCode::keypadDecimal, u'.'},
    {KeyCode::keypadMultiply, u'*'},
    {KeyCode::keypadPlus, u'+'},
    {KeyCode::keypadDivide, u'/'},
    {KeyCode::keypadMinus, u'-'},
    {KeyCode::keypadEquals, u'='},
    {KeyCode::keypad0, u'0'},
    {KeyCode::keypad1, u'1'},
    {KeyCode::keypad2, u'2'},
    {KeyCode::keypad3, u'3'},
    {KeyCode::keypad4, u'4'},
    {KeyCode::keypad5, u'5'},
    {KeyCode::keypad6, u'6'},
    {KeyCode::keypad7, u'7'},
    {KeyCode::keypad8, u'8'},
    {KeyCode::keypad9, u'9'},
};
// translate gives these one shared character, 0x10, so the text alone does not tell F1 from F2.
// Navigation keys such as Home are left out because fixedKeys has a character for each.
const std::set<std::uint16_t> functionKeys = {
    KeyCode::f1,  KeyCode::f2,  KeyCode::f3,  KeyCode::f4,  KeyCode::f5,  KeyCode::f6,  KeyCode::f7,
    KeyCode::f8,  KeyCode::f9,  KeyCode::f10, KeyCode::f11, KeyCode::f12, KeyCode::f13, KeyCode::f14,
    KeyCode::f15, KeyCode::f16, KeyCode::f17, KeyCode::f18, KeyCode::f19, KeyCode::f20};

// Letters fold without regard to case: 'c' and 'C' both give 3. The caller passes the key's
// unshifted character, which is why '6', '2' and '-' stand in for the '^', '@' and '_' above them
// on a US keyboard. Anything else comes back unchanged, so Control+1 is still '1'.
char16_t controlCharacter(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - u'a' + 1);
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c - u'A' + 1);
    switch (c) {
    case u'[':
        return 0x1B;
    case u'\\':
        return 0x1C;
    case u']':
        return 0x1D;
    case u'6':
        return 0x1E;
    case u'-':
        return 0x1F;
    case u'2':
        return 0x00;
    default:
        return c;
    }
}

// Serves both Caps Lock and the shifted layer that addLetters fills, so it has to know each letter
// passed to addLetters; an unknown one would type the same with Shift as without. Characters it
// does not list, such as é or ß, stay as they are.
char16_t upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c == u'ä') return u'Ä';
    if (c == u'ö') return u'Ö';
    if (c == u'ü') return u'Ü';
    if (c >= 0x0430 && c <= 0x044F) return static_cast<char16_t>(c - 0x20); // Cyrillic а-я
    // ё lies outside the block а-я, so the fixed distance of 0x20 does not hold for it.
    if (c == 0x0451) return 0x0401;                                         // ё
    return c;
}

} // namespace

// Covers the navigation keys as well as F1 to F20, since both kinds carry the Fn flag. Arrow keys
// are not included; keyEvent tests for them first because they carry the numeric-pad flag too.
bool isFunctionKey(std::uint16_t keyCode) {
    static const std::set<std::uint16_t> navigation = {KeyCode::help,   KeyCode::home,
                                                       KeyCode::pageUp, KeyCode::forwardDelete,
                                                       KeyCode::end,    KeyCode::pageDown};
    return functionKeys.count(keyCode) || navigation.count(keyCode);
}
// The range test relies on the four arrow codes being consecutive, with left the lowest and up the
// highest.
bool isArrowKey(std::uint16_t keyCode) {
    return keyCode >= KeyCode::left && keyCode <= KeyCode::up;
}
// Keypad digits give the same characters as the digit row, so the flag set from this test is what
// tells the two apart in an event.
bool isKeypadKey(std::uint16_t keyCode) {
    static const std::set<std::uint16_t> keypad = {
        KeyCode::keypadDecimal, KeyCode::keypadMultiply, KeyCode::keypadPlus,  KeyCode::keypadClear,
        KeyCode::keypadDivide,  KeyCode::keypadEnter,    KeyCode::keypadMinus, KeyCode::keypadEquals,
        KeyCode::keypad0,       KeyCode::keypad1,        KeyCode::keypad2,     KeyCode::keypad3,
        KeyCode::keypad4,       KeyCode::keypad5,        KeyCode::keypad6,     KeyCode::keypad7,
        KeyCode::keypad8,       KeyCode::keypad9};
    return keypad.count(keyCode);
}

// Returns false just for a key code above 127. True with an empty output means that the key gives
// no text: a key-up, an empty key or layer, or a dead key that now waits. deadKeyState is 0 when
// nothing waits, else the number of the waiting dead key, and the caller must pass the same
// variable from one key-down to the next. The unnamed argument is ignored.
bool TableLayout::translate(std::uint16_t keyCode, KeyAction action, std::uint32_t state, std::uint32_t,
                            bool noDeadKeys, std::uint32_t& deadKeyState, size_t maxLength,
                            std::u16string& output) const {
    output.clear();
    if (action == KeyAction::Up) return true;
    if (keyCode > 127) return false;
    bool shift = state & ModifierKeyState::shift;
    bool option = state & ModifierKeyState::option;
    bool control = state & ModifierKeyState::control;
    bool caps = state & ModifierKeyState::capsLock;

    std::u16string produced;
    if (auto fixed = fixedKeys.find(keyCode); fixed != fixedKeys.end()) {
        produced = std::u16string(1, fixed->second);
    } else if (functionKeys.count(keyCode)) {
        produced = std::u16string(1, char16_t(0x10));
    } else {
        auto key = keys.find(keyCode);
        if (key == keys.end()) return true; // a key this layout leaves empty
        // Layers are numbered 0 plain, 1 Shift, 2 Option and 3 Shift+Option; the deadKeys tables
        // use the same numbers.
        int layer = (shift ? 1 : 0) + (option ? 2 : 0);
        // With Control held a dead key acts as an ordinary one: Control+Option+E on the US layout
        // gives 0x05 and leaves no accent waiting.
        if (!control) {
            if (auto dead = deadKeys.find({keyCode, layer}); dead != deadKeys.end()) {
                // Dead keys are numbered from 1, because 0 in deadKeyState means that none waits;
                // hence the minus one for the index.
                auto& table = deadKeyTable[dead->second - 1];
                if (noDeadKeys) {
                    produced = std::u16string(1, table.standalone);
                } else if (deadKeyState == 0) {
                    // On the US layout Option+E stores 1 here and returns without text; the accent
                    // shows up with the next key.
                    deadKeyState = static_cast<std::uint32_t>(dead->second);
                    return true;
                } else {
                    // Two dead keys in a row: the first is typed on its own, the second waits.
                    output = std::u16string(1, deadKeyTable[deadKeyState - 1].standalone);
                    // Option+E then Option+U on the US layout outputs the acute accent and leaves
                    // 2 waiting, so a following "a" becomes ä.
                    deadKeyState = static_cast<std::uint32_t>(dead->second);
                    return true;
                }
            }
        }
        // Skipped when noDeadKeys has already put the accent itself into `produced`.
        if (produced.empty()) {
            const std::u16string& text = layer == 0   ? key->second.plain
                                         : layer == 1 ? key->second.shift
                                         : layer == 2 ? key->second.option
                                                      : key->second.shiftOption;
            produced = text;
            // With Shift held the shifted text is already a capital, so Caps Lock adds nothing.
            // upper leaves digits and signs alone: Caps Lock with the US "1" key still gives "1".
            if (caps && !shift && produced.size() == 1) produced[0] = upper(produced[0]);
            // Works from the plain character whatever the layer, so Control+C and Control+Shift+C
            // both give 3. It comes after the Caps Lock step and replaces its result.
            if (control && !key->second.plain.empty())
                produced = std::u16string(1, controlCharacter(key->second.plain[0]));
        }
    }

    // Finishes a waiting accent. After Option+E on the US layout, "e" gives é, "x" gives the
    // accent followed by "x", and Space gives the accent alone. A key pressed with Control neither
    // uses nor clears the waiting accent.
    if (deadKeyState != 0 && !control) {
        auto& table = deadKeyTable[deadKeyState - 1];
        // Cleared before the cases below, so an accent applies to one key at most, whether or not
        // the two combine.
        deadKeyState = 0;
        if (produced == u" ") {
            produced = std::u16string(1, table.standalone);
        } else if (produced.size() == 1) {
            if (auto combined = table.combine.find(produced[0]); combined != table.combine.end())
                produced = std::u16string(1, combined->second);
            else
                produced = std::u16string(1, table.standalone) + produced;
        }
    }
    // A result longer than maxLength is cut from the end: an accent plus "x" with room for one
    // keeps the accent.
    output = produced.substr(0, maxLength);
    return true;
}

namespace {

// Fills the plain and Shift layers and leaves the Option layers alone. Keys are created as needed,
// and the Shift text is whatever upper makes of the letter.
void addLetters(TableLayout& layout, const std::map<std::uint16_t, char16_t>& letters) {
    for (auto [code, letter] : letters)
        layout.keys[code].plain = std::u16string(1, letter);
    for (auto [code, letter] : letters)
        layout.keys[code].shift = std::u16string(1, upper(letter));
}

// Overwrites the plain and Shift texts even with empty ones, but an empty Option text keeps what
// the key already had. A key set with two texts and no earlier Option text gives nothing with
// Option.
void set(TableLayout& layout, std::uint16_t code, std::u16string plain, std::u16string shift,
         std::u16string option = {}, std::u16string shiftOption = {}) {
    auto& key = layout.keys[code];
    key.plain = std::move(plain);
    key.shift = std::move(shift);
    if (!option.empty()) key.option = std::move(option);
    if (!shiftOption.empty()) key.shiftOption = std::move(shiftOption);
}

// Pairs the accent typed on its own with the base letters it combines with. A base letter not in
// the list comes out after the accent, as two characters.
TableLayout::DeadKey acute() {
    return {
        u'\u00B4',
        {{u'e', u'é'}, {u'a', u'á'}, {u'i', u'í'}, {u'o', u'ó'}, {u'u', u'ú'}, {u'E', u'É'}, {u'A', u'Á'}}};
}
TableLayout::DeadKey umlaut() {
    return {
        u'\u00A8',
        {{u'a', u'ä'}, {u'o', u'ö'}, {u'u', u'ü'}, {u'A', u'Ä'}, {u'O', u'Ö'}, {u'U', u'Ü'}, {u'e', u'ë'}}};
}
// Lists lower-case letters only, so "^" followed by "A" gives "^A". The grave accent below works
// the same way.
TableLayout::DeadKey circumflex() {
    return {u'^', {{u'a', u'â'}, {u'e', u'ê'}, {u'i', u'î'}, {u'o', u'ô'}, {u'u', u'û'}}};
}
TableLayout::DeadKey grave() {
    return {u'`', {{u'a', u'à'}, {u'e', u'è'}, {u'i', u'ì'}, {u'o', u'ò'}, {u'u', u'ù'}}};
}
TableLayout::DeadKey tilde() {
    return {u'~', {{u'n', u'ñ'}, {u'a', u'ã'}, {u'o', u'õ'}, {u'N', u'Ñ'}}};
}

} // namespace

// The table is built on the first call and shared by later ones; initialisation of a local static
// runs once even with several threads. The other layouts are built the same way.
std::shared_ptr<const TableLayout> usLayout() {
    static auto layout = [] {
        auto l = std::make_shared<TableLayout>();
        addLetters(*l, {{KeyCode::a, u'a'}, {KeyCode::s, u's'}, {KeyCode::d, u'd'}, {KeyCode::f, u'f'},
                        {KeyCode::h, u'h'}, {KeyCode::g, u'g'}, {KeyCode::z, u'z'}, {KeyCode::x, u'x'},
                        {KeyCode::c, u'c'}, {KeyCode::v, u'v'}, {KeyCode::b, u'b'}, {KeyCode::q, u'q'},
                        {KeyCode::w, u'w'}, {KeyCode::e, u'e'}, {KeyCode::r, u'r'}, {KeyCode::y, u'y'},
                        {KeyCode::t, u't'}, {KeyCode::o, u'o'}, {KeyCode::u, u'u'}, {KeyCode::i, u'i'},
                        {KeyCode::p, u'p'}, {KeyCode::l, u'l'}, {KeyCode::j, u'j'}, {KeyCode::k, u'k'},
                        {KeyCode::n, u'n'}, {KeyCode::m, u'm'}});
        set(*l, KeyCode::digit1, u"1", u"!", u"¡", u"⁄");
        set(*l, KeyCode::digit2, u"2", u"@", u"™", u"€");
        set(*l, KeyCode::digit3, u"3", u"#", u"£", u"‹");
        set(*l, KeyCode::digit4, u"4", u"$", u"¢", u"›");
        set(*l, KeyCode::digit5, u"5", u"%", u"∞", u"ﬁ");
        set(*l, KeyCode::digit6, u"6", u"^", u"§", u"ﬂ");
        set(*l, KeyCode::digit7, u"7", u"&", u"¶", u"‡");
        set(*l, KeyCode::digit8, u"8", u"*", u"•", u"°");
        set(*l, KeyCode::digit9, u"9", u"(", u"ª", u"·");
        set(*l, KeyCode::digit0, u"0", u")", u"º", u"‚");
        set(*l, KeyCode::minus, u"-", u"_", u"–", u"—");
        set(*l, KeyCode::equal, u"=", u"+", u"≠", u"±");
        set(*l, KeyCode::leftBracket, u"[", u"{", u"“", u"”");
        set(*l, KeyCode::rightBracket, u"]", u"}", u"‘", u"’");
        set(*l, KeyCode::backslash, u"\\", u"|", u"«", u"»");
        set(*l, KeyCode::semicolon, u";", u":", u"…", u"Ú");
        set(*l, KeyCode::quote, u"'", u"\"", u"æ", u"Æ");
        set(*l, KeyCode::comma, u",", u"<", u"≤", u"¯");
        set(*l, KeyCode::period, u".", u">", u"≥", u"˘");
        set(*l, KeyCode::slash, u"/", u"?", u"÷", u"¿");
        set(*l, KeyCode::grave, u"`", u"~");
        for (auto [code, option, shiftOption] :
             std::initializer_list<std::tuple<std::uint16_t, const char16_t*, const char16_t*>>{
                 {KeyCode::a, u"å", u"Å"}, {KeyCode::s, u"ß", u"Í"}, {KeyCode::d, u"∂", u"Î"},
                 {KeyCode::f, u"ƒ", u"Ï"}, {KeyCode::g, u"©", u"˝"}, {KeyCode::h, u"˙", u"Ó"},
                 {KeyCode::j, u"∆", u"Ô"}, {KeyCode::k, u"˚", u""},  {KeyCode::l, u"¬", u"Ò"},
                 {KeyCode::q, u"œ", u"Œ"}, {KeyCode::w, u"∑", u"„"}, {KeyCode::r, u"®", u"‰"},
                 {KeyCode::t, u"†", u"ˇ"}, {KeyCode::y, u"¥", u"Á"}, {KeyCode::o, u"ø", u"Ø"},
                 {KeyCode::p, u"π", u"∏"}, {KeyCode::z, u"Ω", u"¸"}, {KeyCode::x, u"≈", u"˛"},
                 {KeyCode::c, u"ç", u"Ç"}, {KeyCode::v, u"√", u"◊"}, {KeyCode::b, u"∫", u"ı"},
                 {KeyCode::m, u"µ", u"Â"}}) {
            l->keys[code].option = option;
            l->keys[code].shiftOption = shiftOption;
        }
        // The order fixes the numbers used below: acute is 1, umlaut 2, circumflex 3, grave 4 and
        // tilde 5. Inserting an entry anywhere but at the end means renumbering deadKeys.
        l->deadKeyTable = {acute(), umlaut(), circumflex(), grave(), tilde()};
        // Each entry maps a key and a layer to a dead key's number; layer 2 is Option, so {e, 2}
        // is Option+E. The key without Option still types its letter.
        l->deadKeys = {{{KeyCode::e, 2}, 1},
                       {{KeyCode::u, 2}, 2},
                       {{KeyCode::i, 2}, 3},
                       {{KeyCode::grave, 2}, 4},
                       {{KeyCode::n, 2}, 5}};
        return l;
    }();
    return layout;
}

// KeyCode names follow US key positions, so the key named z types "y" and the key named y types
// "z". ü, ö and ä go through addLetters so that Shift and Caps Lock give their capitals.
std::shared_ptr<const TableLayout> germanLayout() {
    static auto layout = [] {
        auto l = std::make_shared<TableLayout>();
        addLetters(*l, {{KeyCode::a, u'a'},         {KeyCode::s, u's'},    {KeyCode::d, u'd'},
                        {KeyCode::f, u'f'},         {KeyCode::h, u'h'},    {KeyCode::g, u'g'},
                        {KeyCode::z, u'y'},         {KeyCode::x, u'x'},    {KeyCode::c, u'c'},
                        {KeyCode::v, u'v'},         {KeyCode::b, u'b'},    {KeyCode::q, u'q'},
                        {KeyCode::w, u'w'},         {KeyCode::e, u'e'},    {KeyCode::r, u'r'},
                        {KeyCode::y, u'z'},         {KeyCode::t, u't'},    {KeyCode::o, u'o'},
                        {KeyCode::u, u'u'},         {KeyCode::i, u'i'},    {KeyCode::p, u'p'},
                        {KeyCode::l, u'l'},         {KeyCode::j, u'j'},    {KeyCode::k, u'k'},
                        {KeyCode::n, u'n'},         {KeyCode::m, u'm'},    {KeyCode::leftBracket, u'ü'},
                        {KeyCode::semicolon, u'ö'}, {KeyCode::quote, u'ä'}});
        set(*l, KeyCode::digit1, u"1", u"!", u"¡", u"¬");
        set(*l, KeyCode::digit2, u"2", u"\"", u"“", u"”");
        set(*l, KeyCode::digit3, u"3", u"§", u"¶", u"#");
        set(*l, KeyCode::digit4, u"4", u"$", u"¢", u"£");
        set(*l, KeyCode::digit5, u"5", u"%", u"[", u"fi");
        set(*l, KeyCode::digit6, u"6", u"&", u"]", u"^");
        set(*l, KeyCode::digit7, u"7", u"/", u"|", u"\\");
        set(*l, KeyCode::digit8, u"8", u"(", u"{", u"˜");
        set(*l, KeyCode::digit9, u"9", u")", u"}", u"·");
        set(*l, KeyCode::digit0, u"0", u"=", u"≠", u"¯");
        set(*l, KeyCode::minus, u"ß", u"?", u"¿", u"˙");
        set(*l, KeyCode::rightBracket, u"+", u"*", u"±", u"");
        set(*l, KeyCode::backslash, u"#", u"'", u"‘", u"’");
        set(*l, KeyCode::comma, u",", u";", u"∞", u"˛");
        set(*l, KeyCode::period, u".", u":", u"…", u"÷");
        set(*l, KeyCode::slash, u"-", u"_", u"–", u"—");
        set(*l, KeyCode::grave, u"<", u">", u"≤", u"≥");
        set(*l, KeyCode::section, u"^", u"°", u"„", u"“");
        set(*l, KeyCode::equal, u"´", u"`", u"'", u"");
        // Set directly to keep the "l" and "L" from addLetters. "~" on Option+N is an ordinary
        // character here, as the layout has no tilde among its dead keys.
        l->keys[KeyCode::l].option = u"@";
        l->keys[KeyCode::l].shiftOption = u"ﬂ";
        l->keys[KeyCode::n].option = u"~";
        l->deadKeyTable = {circumflex(), acute(), grave()};
        // The keys named section and equal are dead without Option: "^" plain on the first, the
        // acute accent plain and the grave one with Shift on the second. The dead entry wins over
        // the texts set above, which then matter with Control.
        l->deadKeys = {{{KeyCode::section, 0}, 1}, {{KeyCode::equal, 0}, 2}, {{KeyCode::equal, 1}, 3}};
        return l;
    }();
    return layout;
}

// Letters again sit on US-named keys: the key named a types "q", semicolon types "m", and the key
// named m types a comma. Digits are on the Shift layer of their row, and Caps Lock does not reach
// them, since upper leaves "&" or "é" as it is.
std::shared_ptr<const TableLayout> frenchLayout() {
    static auto layout = [] {
        auto l = std::make_shared<TableLayout>();
        addLetters(*l, {{KeyCode::a, u'q'}, {KeyCode::s, u's'},        {KeyCode::d, u'd'}, {KeyCode::f, u'f'},
                        {KeyCode::h, u'h'}, {KeyCode::g, u'g'},        {KeyCode::z, u'w'}, {KeyCode::x, u'x'},
                        {KeyCode::c, u'c'}, {KeyCode::v, u'v'},        {KeyCode::b, u'b'}, {KeyCode::q, u'a'},
                        {KeyCode::w, u'z'}, {KeyCode::e, u'e'},        {KeyCode::r, u'r'}, {KeyCode::y, u'y'},
                        {KeyCode::t, u't'}, {KeyCode::o, u'o'},        {KeyCode::u, u'u'}, {KeyCode::i, u'i'},
                        {KeyCode::p, u'p'}, {KeyCode::l, u'l'},        {KeyCode::j, u'j'}, {KeyCode::k, u'k'},
                        {KeyCode::n, u'n'}, {KeyCode::semicolon, u'm'}});
        set(*l, KeyCode::digit1, u"&", u"1");
        set(*l, KeyCode::digit2, u"é", u"2", u"ë", u"Ë");
        set(*l, KeyCode::digit3, u"\"", u"3", u"“", u"”");
        set(*l, KeyCode::digit4, u"'", u"4", u"‘", u"’");
        set(*l, KeyCode::digit5, u"(", u"5", u"{", u"[");
        set(*l, KeyCode::digit6, u"§", u"6", u"¶", u"å");
        set(*l, KeyCode::digit7, u"è", u"7", u"«", u"»");
        set(*l, KeyCode::digit8, u"!", u"8", u"¡", u"Û");
        set(*l, KeyCode::digit9, u"ç", u"9", u"Ç", u"Á");
        set(*l, KeyCode::digit0, u"à", u"0", u"ø", u"Ø");
        set(*l, KeyCode::minus, u")", u"°", u"}", u"]");
        set(*l, KeyCode::equal, u"-", u"_", u"—", u"–");
        set(*l, KeyCode::leftBracket, u"^", u"¨", u"ô", u"Ô");
        set(*l, KeyCode::rightBracket, u"$", u"*", u"€", u"¥");
        set(*l, KeyCode::quote, u"ù", u"%", u"Ù", u"‰");
        set(*l, KeyCode::backslash, u"`", u"£", u"@", u"#");
        set(*l, KeyCode::m, u",", u"?", u"∞", u"¿");
        set(*l, KeyCode::comma, u";", u".", u"…", u"•");
        set(*l, KeyCode::period, u":", u"/", u"÷", u"\\");
        set(*l, KeyCode::slash, u"=", u"+", u"≠", u"±");
        set(*l, KeyCode::grave, u"@", u"#", u"•", u"Ÿ");
        set(*l, KeyCode::section, u"<", u">", u"≤", u"≥");
        l->keys[KeyCode::l].option = u"¬";
        l->keys[KeyCode::l].shiftOption = u"|";
        l->keys[KeyCode::n].option = u"~";
        l->deadKeyTable = {circumflex(), umlaut(), grave(), tilde()};
        // One key carries two dead keys here: leftBracket is the circumflex when plain and the
        // umlaut with Shift, while its Option layers give ô and Ô at once. Numbers follow this
        // layout's own deadKeyTable, so umlaut is 2 and grave 3.
        l->deadKeys = {{{KeyCode::leftBracket, 0}, 1},
                       {{KeyCode::leftBracket, 1}, 2},
                       {{KeyCode::backslash, 0}, 3},
                       {{KeyCode::n, 2}, 4}};
        return l;
    }();
    return layout;
}

// Letters sit on keys named after US punctuation (comma types "w", slash types "z") and signs on
// keys named after letters (q types an apostrophe). Control follows the typed character, not the
// key's name: the key named i types "c", so Control with it gives 3.
std::shared_ptr<const TableLayout> dvorakLayout() {
    static auto layout = [] {
        auto l = std::make_shared<TableLayout>();
        addLetters(*l, {{KeyCode::a, u'a'},      {KeyCode::s, u'o'},    {KeyCode::d, u'e'},
                        {KeyCode::f, u'u'},      {KeyCode::h, u'd'},    {KeyCode::g, u'i'},
                        {KeyCode::x, u'q'},      {KeyCode::c, u'j'},    {KeyCode::v, u'k'},
                        {KeyCode::b, u'x'},      {KeyCode::r, u'p'},    {KeyCode::y, u'f'},
                        {KeyCode::t, u'y'},      {KeyCode::o, u'r'},    {KeyCode::u, u'g'},
                        {KeyCode::i, u'c'},      {KeyCode::p, u'l'},    {KeyCode::j, u'h'},
                        {KeyCode::k, u't'},      {KeyCode::l, u'n'},    {KeyCode::semicolon, u's'},
                        {KeyCode::n, u'b'},      {KeyCode::m, u'm'},    {KeyCode::comma, u'w'},
                        {KeyCode::period, u'v'}, {KeyCode::slash, u'z'}});
        set(*l, KeyCode::digit1, u"1", u"!");
        set(*l, KeyCode::digit2, u"2", u"@");
        set(*l, KeyCode::digit3, u"3", u"#");
        set(*l, KeyCode::digit4, u"4", u"$");
        set(*l, KeyCode::digit5, u"5", u"%");
        set(*l, KeyCode::digit6, u"6", u"^");
        set(*l, KeyCode::digit7, u"7", u"&");
        set(*l, KeyCode::digit8, u"8", u"*");
        set(*l, KeyCode::digit9, u"9", u"(");
        set(*l, KeyCode::digit0, u"0", u")");
        set(*l, KeyCode::minus, u"[", u"{", u"“", u"”");
        set(*l, KeyCode::equal, u"]", u"}", u"‘", u"’");
        set(*l, KeyCode::q, u"'", u"\"", u"æ", u"Æ");
        set(*l, KeyCode::w, u",", u"<", u"≤", u"¯");
        set(*l, KeyCode::e, u".", u">", u"≥", u"˘");
        set(*l, KeyCode::leftBracket, u"/", u"?", u"÷", u"¿");
        set(*l, KeyCode::rightBracket, u"=", u"+", u"≠", u"±");
        set(*l, KeyCode::backslash, u"\\", u"|", u"«", u"»");
        set(*l, KeyCode::quote, u"-", u"_", u"–", u"—");
        set(*l, KeyCode::z, u";", u":", u"…", u"Ú");
        set(*l, KeyCode::grave, u"`", u"~");
        l->keys[KeyCode::s].option = u"ø";
        l->keys[KeyCode::s].shiftOption = u"Ø";
        l->deadKeyTable = {acute()};
        // The accent is on Option with the key named d, which types "e" here, so that key with
        // Option and then alone gives é.
        l->deadKeys = {{{KeyCode::d, 2}, 1}};
        return l;
    }();
    return layout;
}

// Has no dead keys. Letters also fill keys that hold punctuation on a US keyboard, such as "ё" on
// grave, and get their capitals from upper. Control leaves a Cyrillic letter unchanged, because
// controlCharacter folds just a-z and A-Z.
std::shared_ptr<const TableLayout> russianLayout() {
    static auto layout = [] {
        auto l = std::make_shared<TableLayout>();
        addLetters(*l,
                   {{KeyCode::q, u'й'},         {KeyCode::w, u'ц'},           {KeyCode::e, u'у'},
                    {KeyCode::r, u'к'},         {KeyCode::t, u'е'},           {KeyCode::y, u'н'},
                    {KeyCode::u, u'г'},         {KeyCode::i, u'ш'},           {KeyCode::o, u'щ'},
                    {KeyCode::p, u'з'},         {KeyCode::leftBracket, u'х'}, {KeyCode::rightBracket, u'ъ'},
                    {KeyCode::a, u'ф'},         {KeyCode::s, u'ы'},           {KeyCode::d, u'в'},
                    {KeyCode::f, u'а'},         {KeyCode::g, u'п'},           {KeyCode::h, u'р'},
                    {KeyCode::j, u'о'},         {KeyCode::k, u'л'},           {KeyCode::l, u'д'},
                    {KeyCode::semicolon, u'ж'}, {KeyCode::quote, u'э'},       {KeyCode::z, u'я'},
                    {KeyCode::x, u'ч'},         {KeyCode::c, u'с'},           {KeyCode::v, u'м'},
                    {KeyCode::b, u'и'},         {KeyCode::n, u'т'},           {KeyCode::m, u'ь'},
                    {KeyCode::comma, u'б'},     {KeyCode::period, u'ю'},      {KeyCode::grave, u'ё'}});
        set(*l, KeyCode::digit1, u"1", u"!");
        set(*l, KeyCode::digit2, u"2", u"\"");
        set(*l, KeyCode::digit3, u"3", u"№");
        set(*l, KeyCode::digit4, u"4", u"%");
        set(*l, KeyCode::digit5, u"5", u":");
        set(*l, KeyCode::digit6, u"6", u",");
        set(*l, KeyCode::digit7, u"7", u".");
        set(*l, KeyCode::digit8, u"8", u";");
        set(*l, KeyCode::digit9, u"9", u"(");
        set(*l, KeyCode::digit0, u"0", u")");
        set(*l, KeyCode::minus, u"-", u"_", u"–", u"—");
        set(*l, KeyCode::equal, u"=", u"+", u"≠", u"±");
        set(*l, KeyCode::backslash, u"\\", u"/");
        set(*l, KeyCode::slash, u".", u",");
        set(*l, KeyCode::section, u">", u"<");
        return l;
    }();
    return layout;
}

// Side-specific bits, Command and Fn are dropped, so Command+Shift+A translates as Shift+A and
// gives "A". The generic bits are enough, since HardwareKeyboard keeps one set while either side's
// key is held.
std::uint32_t modifierState(std::uint64_t flags) {
    std::uint32_t state = 0;
    if (flags & EventFlags::shift) state |= ModifierKeyState::shift;
    if (flags & EventFlags::capsLock) state |= ModifierKeyState::capsLock;
    if (flags & EventFlags::option) state |= ModifierKeyState::option;
    if (flags & EventFlags::control) state |= ModifierKeyState::control;
    return state;
}

} // namespace Platform::Sim
