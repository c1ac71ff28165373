#include "Platform/Sim/KeyboardLayouts.hpp"

#include "Platform/Events.hpp"

#include <set>

namespace Platform::Sim {

namespace {

const std::map<std::uint16_t, char16_t> fixedKeys = {
    {36, u'\r'}, {48, u'\t'}, {49, u' '},  {51, 0x08},  {53, 0x1B},  {76, 0x03},  {114, 0x05},
    {115, 0x01}, {116, 0x0B}, {117, 0x7F}, {119, 0x04}, {121, 0x0C}, {123, 0x1C}, {124, 0x1D},
    {125, 0x1F}, {126, 0x1E}, {71, 0x1B},  {65, u'.'},  {67, u'*'},  {69, u'+'},  {75, u'/'},
    {78, u'-'},  {81, u'='},  {82, u'0'},  {83, u'1'},  {84, u'2'},  {85, u'3'},  {86, u'4'},
    {87, u'5'},  {88, u'6'},  {89, u'7'},  {91, u'8'},  {92, u'9'},
};
const std::set<std::uint16_t> functionKeys = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                              103, 111, 105, 107, 113, 106, 64, 79,  80,  90};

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

char16_t upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c == u'ä') return u'Ä';
    if (c == u'ö') return u'Ö';
    if (c == u'ü') return u'Ü';
    if (c >= 0x0430 && c <= 0x044F) return static_cast<char16_t>(c - 0x20); // Cyrillic а-я
    if (c == 0x0451) return 0x0401;                                         // ё
    return c;
}

} // namespace

bool isFunctionKey(std::uint16_t keyCode) {
    return functionKeys.count(keyCode) || keyCode == 114 || keyCode == 115 || keyCode == 116 ||
           keyCode == 117 || keyCode == 119 || keyCode == 121;
}
bool isArrowKey(std::uint16_t keyCode) {
    return keyCode >= 123 && keyCode <= 126;
}
bool isKeypadKey(std::uint16_t keyCode) {
    return keyCode == 65 || keyCode == 67 || keyCode == 69 || keyCode == 71 || keyCode == 75 ||
           keyCode == 76 || keyCode == 78 || keyCode == 81 ||
           (keyCode >= 82 && keyCode <= 92 && keyCode != 90);
}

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
        int layer = (shift ? 1 : 0) + (option ? 2 : 0);
        if (!control) {
            if (auto dead = deadKeys.find({keyCode, layer}); dead != deadKeys.end()) {
                auto& table = deadKeyTable[dead->second - 1];
                if (noDeadKeys) {
                    produced = std::u16string(1, table.standalone);
                } else if (deadKeyState == 0) {
                    deadKeyState = static_cast<std::uint32_t>(dead->second);
                    return true;
                } else {
                    // Two dead keys in a row: the first is typed on its own, the second waits.
                    output = std::u16string(1, deadKeyTable[deadKeyState - 1].standalone);
                    deadKeyState = static_cast<std::uint32_t>(dead->second);
                    return true;
                }
            }
        }
        if (produced.empty()) {
            const std::u16string& text = layer == 0   ? key->second.plain
                                         : layer == 1 ? key->second.shift
                                         : layer == 2 ? key->second.option
                                                      : key->second.shiftOption;
            produced = text;
            if (caps && !shift && produced.size() == 1) produced[0] = upper(produced[0]);
            if (control && !key->second.plain.empty())
                produced = std::u16string(1, controlCharacter(key->second.plain[0]));
        }
    }

    if (deadKeyState != 0 && !control) {
        auto& table = deadKeyTable[deadKeyState - 1];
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
    output = produced.substr(0, maxLength);
    return true;
}

namespace {

void addLetters(TableLayout& layout, const std::map<std::uint16_t, char16_t>& letters) {
    for (auto [code, letter] : letters)
        layout.keys[code].plain = std::u16string(1, letter);
    for (auto [code, letter] : letters)
        layout.keys[code].shift = std::u16string(1, upper(letter));
}

void set(TableLayout& layout, std::uint16_t code, std::u16string plain, std::u16string shift,
         std::u16string option = {}, std::u16string shiftOption = {}) {
    auto& key = layout.keys[code];
    key.plain = std::move(plain);
    key.shift = std::move(shift);
    if (!option.empty()) key.option = std::move(option);
    if (!shiftOption.empty()) key.shiftOption = std::move(shiftOption);
}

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

std::shared_ptr<const TableLayout> usLayout() {
    static auto layout = [] {
        auto l = std::make_shared<TableLayout>();
        addLetters(*l, {{0, u'a'},  {1, u's'},  {2, u'd'},  {3, u'f'},  {4, u'h'},  {5, u'g'},  {6, u'z'},
                        {7, u'x'},  {8, u'c'},  {9, u'v'},  {11, u'b'}, {12, u'q'}, {13, u'w'}, {14, u'e'},
                        {15, u'r'}, {16, u'y'}, {17, u't'}, {31, u'o'}, {32, u'u'}, {34, u'i'}, {35, u'p'},
                        {37, u'l'}, {38, u'j'}, {40, u'k'}, {45, u'n'}, {46, u'm'}});
        set(*l, 18, u"1", u"!", u"¡", u"⁄");
        set(*l, 19, u"2", u"@", u"™", u"€");
        set(*l, 20, u"3", u"#", u"£", u"‹");
        set(*l, 21, u"4", u"$", u"¢", u"›");
        set(*l, 23, u"5", u"%", u"∞", u"ﬁ");
        set(*l, 22, u"6", u"^", u"§", u"ﬂ");
        set(*l, 26, u"7", u"&", u"¶", u"‡");
        set(*l, 28, u"8", u"*", u"•", u"°");
        set(*l, 25, u"9", u"(", u"ª", u"·");
        set(*l, 29, u"0", u")", u"º", u"‚");
        set(*l, 27, u"-", u"_", u"–", u"—");
        set(*l, 24, u"=", u"+", u"≠", u"±");
        set(*l, 33, u"[", u"{", u"“", u"”");
        set(*l, 30, u"]", u"}", u"‘", u"’");
        set(*l, 42, u"\\", u"|", u"«", u"»");
        set(*l, 41, u";", u":", u"…", u"Ú");
        set(*l, 39, u"'", u"\"", u"æ", u"Æ");
        set(*l, 43, u",", u"<", u"≤", u"¯");
        set(*l, 47, u".", u">", u"≥", u"˘");
        set(*l, 44, u"/", u"?", u"÷", u"¿");
        set(*l, 50, u"`", u"~");
        for (auto [code, option, shiftOption] :
             std::initializer_list<std::tuple<std::uint16_t, const char16_t*, const char16_t*>>{
                 {0, u"å", u"Å"},  {1, u"ß", u"Í"},  {2, u"∂", u"Î"},  {3, u"ƒ", u"Ï"},  {5, u"©", u"˝"},
                 {4, u"˙", u"Ó"},  {38, u"∆", u"Ô"}, {40, u"˚", u""},  {37, u"¬", u"Ò"}, {12, u"œ", u"Œ"},
                 {13, u"∑", u"„"}, {15, u"®", u"‰"}, {17, u"†", u"ˇ"}, {16, u"¥", u"Á"}, {31, u"ø", u"Ø"},
                 {35, u"π", u"∏"}, {6, u"Ω", u"¸"},  {7, u"≈", u"˛"},  {8, u"ç", u"Ç"},  {9, u"√", u"◊"},
                 {11, u"∫", u"ı"}, {46, u"µ", u"Â"}}) {
            l->keys[code].option = option;
            l->keys[code].shiftOption = shiftOption;
        }
        l->deadKeyTable = {acute(), umlaut(), circumflex(), grave(), tilde()};
        l->deadKeys = {{{14, 2}, 1}, {{32, 2}, 2}, {{34, 2}, 3}, {{50, 2}, 4}, {{45, 2}, 5}};
        return l;
    }();
    return layout;
}

std::shared_ptr<const TableLayout> germanLayout() {
    static auto layout = [] {
        auto l = std::make_shared<TableLayout>();
        addLetters(*l, {{0, u'a'},  {1, u's'},  {2, u'd'},  {3, u'f'},  {4, u'h'},  {5, u'g'},
                        {6, u'y'},  {7, u'x'},  {8, u'c'},  {9, u'v'},  {11, u'b'}, {12, u'q'},
                        {13, u'w'}, {14, u'e'}, {15, u'r'}, {16, u'z'}, {17, u't'}, {31, u'o'},
                        {32, u'u'}, {34, u'i'}, {35, u'p'}, {37, u'l'}, {38, u'j'}, {40, u'k'},
                        {45, u'n'}, {46, u'm'}, {33, u'ü'}, {41, u'ö'}, {39, u'ä'}});
        set(*l, 18, u"1", u"!", u"¡", u"¬");
        set(*l, 19, u"2", u"\"", u"“", u"”");
        set(*l, 20, u"3", u"§", u"¶", u"#");
        set(*l, 21, u"4", u"$", u"¢", u"£");
        set(*l, 23, u"5", u"%", u"[", u"fi");
        set(*l, 22, u"6", u"&", u"]", u"^");
        set(*l, 26, u"7", u"/", u"|", u"\\");
        set(*l, 28, u"8", u"(", u"{", u"˜");
        set(*l, 25, u"9", u")", u"}", u"·");
        set(*l, 29, u"0", u"=", u"≠", u"¯");
        set(*l, 27, u"ß", u"?", u"¿", u"˙");
        set(*l, 30, u"+", u"*", u"±", u"");
        set(*l, 42, u"#", u"'", u"‘", u"’");
        set(*l, 43, u",", u";", u"∞", u"˛");
        set(*l, 47, u".", u":", u"…", u"÷");
        set(*l, 44, u"-", u"_", u"–", u"—");
        set(*l, 50, u"<", u">", u"≤", u"≥");
        set(*l, 10, u"^", u"°", u"„", u"“");
        set(*l, 24, u"´", u"`", u"'", u"");
        l->keys[37].option = u"@";
        l->keys[37].shiftOption = u"ﬂ";
        l->keys[45].option = u"~";
        l->deadKeyTable = {circumflex(), acute(), grave()};
        l->deadKeys = {{{10, 0}, 1}, {{24, 0}, 2}, {{24, 1}, 3}};
        return l;
    }();
    return layout;
}

std::shared_ptr<const TableLayout> frenchLayout() {
    static auto layout = [] {
        auto l = std::make_shared<TableLayout>();
        addLetters(*l, {{0, u'q'},  {1, u's'},  {2, u'd'},  {3, u'f'},  {4, u'h'},  {5, u'g'},  {6, u'w'},
                        {7, u'x'},  {8, u'c'},  {9, u'v'},  {11, u'b'}, {12, u'a'}, {13, u'z'}, {14, u'e'},
                        {15, u'r'}, {16, u'y'}, {17, u't'}, {31, u'o'}, {32, u'u'}, {34, u'i'}, {35, u'p'},
                        {37, u'l'}, {38, u'j'}, {40, u'k'}, {45, u'n'}, {41, u'm'}});
        set(*l, 18, u"&", u"1");
        set(*l, 19, u"é", u"2", u"ë", u"Ë");
        set(*l, 20, u"\"", u"3", u"“", u"”");
        set(*l, 21, u"'", u"4", u"‘", u"’");
        set(*l, 23, u"(", u"5", u"{", u"[");
        set(*l, 22, u"§", u"6", u"¶", u"å");
        set(*l, 26, u"è", u"7", u"«", u"»");
        set(*l, 28, u"!", u"8", u"¡", u"Û");
        set(*l, 25, u"ç", u"9", u"Ç", u"Á");
        set(*l, 29, u"à", u"0", u"ø", u"Ø");
        set(*l, 27, u")", u"°", u"}", u"]");
        set(*l, 24, u"-", u"_", u"—", u"–");
        set(*l, 33, u"^", u"¨", u"ô", u"Ô");
        set(*l, 30, u"$", u"*", u"€", u"¥");
        set(*l, 39, u"ù", u"%", u"Ù", u"‰");
        set(*l, 42, u"`", u"£", u"@", u"#");
        set(*l, 46, u",", u"?", u"∞", u"¿");
        set(*l, 43, u";", u".", u"…", u"•");
        set(*l, 47, u":", u"/", u"÷", u"\\");
        set(*l, 44, u"=", u"+", u"≠", u"±");
        set(*l, 50, u"@", u"#", u"•", u"Ÿ");
        set(*l, 10, u"<", u">", u"≤", u"≥");
        l->keys[37].option = u"¬";
        l->keys[37].shiftOption = u"|";
        l->keys[45].option = u"~";
        l->deadKeyTable = {circumflex(), umlaut(), grave(), tilde()};
        l->deadKeys = {{{33, 0}, 1}, {{33, 1}, 2}, {{42, 0}, 3}, {{45, 2}, 4}};
        return l;
    }();
    return layout;
}

std::shared_ptr<const TableLayout> dvorakLayout() {
    static auto layout = [] {
        auto l = std::make_shared<TableLayout>();
        addLetters(*l, {{0, u'a'},  {1, u'o'},  {2, u'e'},  {3, u'u'},  {4, u'd'},  {5, u'i'},  {7, u'q'},
                        {8, u'j'},  {9, u'k'},  {11, u'x'}, {15, u'p'}, {16, u'f'}, {17, u'y'}, {31, u'r'},
                        {32, u'g'}, {34, u'c'}, {35, u'l'}, {38, u'h'}, {40, u't'}, {37, u'n'}, {41, u's'},
                        {45, u'b'}, {46, u'm'}, {43, u'w'}, {47, u'v'}, {44, u'z'}});
        set(*l, 18, u"1", u"!");
        set(*l, 19, u"2", u"@");
        set(*l, 20, u"3", u"#");
        set(*l, 21, u"4", u"$");
        set(*l, 23, u"5", u"%");
        set(*l, 22, u"6", u"^");
        set(*l, 26, u"7", u"&");
        set(*l, 28, u"8", u"*");
        set(*l, 25, u"9", u"(");
        set(*l, 29, u"0", u")");
        set(*l, 27, u"[", u"{", u"“", u"”");
        set(*l, 24, u"]", u"}", u"‘", u"’");
        set(*l, 12, u"'", u"\"", u"æ", u"Æ");
        set(*l, 13, u",", u"<", u"≤", u"¯");
        set(*l, 14, u".", u">", u"≥", u"˘");
        set(*l, 33, u"/", u"?", u"÷", u"¿");
        set(*l, 30, u"=", u"+", u"≠", u"±");
        set(*l, 42, u"\\", u"|", u"«", u"»");
        set(*l, 39, u"-", u"_", u"–", u"—");
        set(*l, 6, u";", u":", u"…", u"Ú");
        set(*l, 50, u"`", u"~");
        l->keys[1].option = u"ø";
        l->keys[1].shiftOption = u"Ø";
        l->deadKeyTable = {acute()};
        l->deadKeys = {{{2, 2}, 1}};
        return l;
    }();
    return layout;
}

std::shared_ptr<const TableLayout> russianLayout() {
    static auto layout = [] {
        auto l = std::make_shared<TableLayout>();
        addLetters(*l, {{12, u'й'}, {13, u'ц'}, {14, u'у'}, {15, u'к'}, {17, u'е'}, {16, u'н'}, {32, u'г'},
                        {34, u'ш'}, {31, u'щ'}, {35, u'з'}, {33, u'х'}, {30, u'ъ'}, {0, u'ф'},  {1, u'ы'},
                        {2, u'в'},  {3, u'а'},  {5, u'п'},  {4, u'р'},  {38, u'о'}, {40, u'л'}, {37, u'д'},
                        {41, u'ж'}, {39, u'э'}, {6, u'я'},  {7, u'ч'},  {8, u'с'},  {9, u'м'},  {11, u'и'},
                        {45, u'т'}, {46, u'ь'}, {43, u'б'}, {47, u'ю'}, {50, u'ё'}});
        set(*l, 18, u"1", u"!");
        set(*l, 19, u"2", u"\"");
        set(*l, 20, u"3", u"№");
        set(*l, 21, u"4", u"%");
        set(*l, 23, u"5", u":");
        set(*l, 22, u"6", u",");
        set(*l, 26, u"7", u".");
        set(*l, 28, u"8", u";");
        set(*l, 25, u"9", u"(");
        set(*l, 29, u"0", u")");
        set(*l, 27, u"-", u"_", u"–", u"—");
        set(*l, 24, u"=", u"+", u"≠", u"±");
        set(*l, 42, u"\\", u"/");
        set(*l, 44, u".", u",");
        set(*l, 10, u">", u"<");
        return l;
    }();
    return layout;
}

std::uint32_t modifierState(std::uint64_t flags) {
    std::uint32_t state = 0;
    if (flags & EventFlags::shift) state |= ModifierKeyState::shift;
    if (flags & EventFlags::capsLock) state |= ModifierKeyState::capsLock;
    if (flags & EventFlags::option) state |= ModifierKeyState::option;
    if (flags & EventFlags::control) state |= ModifierKeyState::control;
    return state;
}

} // namespace Platform::Sim
