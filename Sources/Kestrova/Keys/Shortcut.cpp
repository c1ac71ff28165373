/*
 * Turns shortcut text into a key code and modifier flags, and key codes back into names. parse
 * lowercases the text, splits it at "+", gathers the flags and looks the remaining pieces up in
 * names(). That map is built from keyTable on first use, and keyNames() is built by inverting it.
 * Both maps are constant afterwards, so the returned references stay valid and can be read from
 * several threads.
 */
#include "Kestrova/Keys/Shortcut.hpp"

#include "Kestrova/Support/Unicode.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"

#include <array>
#include <utility>

namespace Kestrova {

namespace {

namespace Flags = Platform::EventFlags;
namespace KeyCode = Platform::KeyCode;

// Different spellings give the same flag, so "alt+a" and "option+a" parse to equal shortcuts.
constexpr std::pair<std::string_view, std::uint64_t> modifierTokens[] = {
    {"cmd", Flags::command},  {"command", Flags::command}, {"shift", Flags::shift}, {"ctrl", Flags::control},
    {"control", Flags::control}, {"opt", Flags::option},   {"option", Flags::option}, {"alt", Flags::option},
};

// Names must be in lower case, since parse lowercases its text before the lookup, and cannot
// contain "+", which separates the pieces.
constexpr std::pair<std::string_view, std::uint16_t> keyTable[] = {
    {"space", KeyCode::space},
    {"return", KeyCode::returnKey},
    {"tab", KeyCode::tab},
    {"esc", KeyCode::escape},
    {"delete", KeyCode::deleteKey},
    {"a", KeyCode::a},
    {"s", KeyCode::s},
    {"d", KeyCode::d},
    {"f", KeyCode::f},
    {"h", KeyCode::h},
    {"g", KeyCode::g},
    {"z", KeyCode::z},
    {"x", KeyCode::x},
    {"c", KeyCode::c},
    {"v", KeyCode::v},
    {"b", KeyCode::b},
    {"q", KeyCode::q},
    {"w", KeyCode::w},
    {"e", KeyCode::e},
    {"r", KeyCode::r},
    {"y", KeyCode::y},
    {"t", KeyCode::t},
    {"o", KeyCode::o},
    {"u", KeyCode::u},
    {"i", KeyCode::i},
    {"p", KeyCode::p},
    {"l", KeyCode::l},
    {"j", KeyCode::j},
    {"k", KeyCode::k},
    {"n", KeyCode::n},
    {"m", KeyCode::m},
    {"1", KeyCode::digit1},
    {"2", KeyCode::digit2},
    {"3", KeyCode::digit3},
    {"4", KeyCode::digit4},
    {"6", KeyCode::digit6},
    {"5", KeyCode::digit5},
    {"9", KeyCode::digit9},
    {"7", KeyCode::digit7},
    {"8", KeyCode::digit8},
    {"0", KeyCode::digit0},
    {"[", KeyCode::leftBracket},
    {"]", KeyCode::rightBracket},
    {";", KeyCode::semicolon},
    {"'", KeyCode::quote},
    {",", KeyCode::comma},
    {".", KeyCode::period},
    {"/", KeyCode::slash},
    {"\\", KeyCode::backslash},
    {"-", KeyCode::minus},
    {"=", KeyCode::equal},
    {"`", KeyCode::grave},
    {"left", KeyCode::left},
    {"right", KeyCode::right},
    {"down", KeyCode::down},
    {"up", KeyCode::up},
    {"f1", KeyCode::f1},
    {"f2", KeyCode::f2},
    {"f3", KeyCode::f3},
    {"f4", KeyCode::f4},
    {"f5", KeyCode::f5},
    {"f6", KeyCode::f6},
};

std::optional<std::uint64_t> modifierFlag(std::string_view token) {
    for (auto [name, flag] : modifierTokens)
        if (name == token) return flag;
    return std::nullopt;
}

} // namespace

const std::map<std::string, std::uint16_t>& Shortcut::names() {
    static const auto table = [] {
        std::map<std::string, std::uint16_t> built;
        for (auto [name, code] : keyTable)
            built.emplace(std::string(name), code);
        return built;
    }();
    return table;
}

const std::map<std::uint16_t, std::string>& Shortcut::keyNames() {
    static const auto table = [] {
        static constexpr std::string_view named[] = {"space", "return", "tab",  "esc",   "left",
                                                     "right", "down",   "up",   "delete"};
        std::map<std::uint16_t, std::string> built;
        for (auto& [name, code] : names()) {
            // A longer name added to keyTable gets a display name here only if it begins with f or
            // is listed in named.
            bool keep = name.size() == 1 || name.front() == 'f';
            for (auto word : named)
                keep = keep || name == word;
            // emplace keeps the first name for a code; names() is sorted, so of two names for one
            // key the alphabetically earlier would be shown.
            if (keep) built.emplace(code, name);
        }
        return built;
    }();
    return table;
}

// For "cmd+shift+space" the first two pieces set the Command and Shift flags and the third sets
// the key. "cmd+shift" leaves the key unset and gives nothing.
std::optional<Shortcut> Shortcut::parse(std::string_view text) {
    auto lowered = Unicode::lowercased(text);
    std::uint64_t flags = 0;
    std::optional<std::uint16_t> key;
    size_t start = 0;
    while (start <= lowered.size()) {
        auto end = lowered.find('+', start);
        // The last piece ends at the end of the text. start then becomes size + 1, which ends the
        // loop; adding 1 to npos would wrap to 0 and begin again.
        if (end == std::string::npos) end = lowered.size();
        std::string piece = lowered.substr(start, end - start);
        start = end + 1;
        // Empty text and doubled or trailing separators land here, so "cmd++a" reads as "cmd+a".
        if (piece.empty()) continue;
        if (auto flag = modifierFlag(piece)) {
            flags |= *flag;
            continue;
        }
        // A piece that names no key clears one named before it.
        auto found = names().find(piece);
        // A later key name replaces an earlier one: "a+b" gives b.
        key = found == names().end() ? std::nullopt : std::optional(found->second);
    }
    if (!key) return std::nullopt;
    return Shortcut{*key, flags};
}

} // namespace Kestrova
