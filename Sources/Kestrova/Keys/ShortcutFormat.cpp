/*
 * Splits the lowercased shortcut into tokens, looks up the modifiers in a set and takes the last
 * other token as the key. Order and repetition of modifiers in the text therefore do not affect
 * the caps. A key name is not checked against the known keys: an unfamiliar one is still shown in
 * upper case.
 */
#include "Kestrova/Keys/ShortcutFormat.hpp"

#include "Kestrova/Support/Unicode.hpp"

#include <algorithm>
#include <set>

namespace Kestrova::ShortcutFormat {

namespace {

// Must cover the modifier spellings Shortcut::parse accepts; one left out here would be taken for
// the key.
constexpr std::string_view kModifierNames[] = {"ctrl", "control", "opt", "option", "alt", "shift", "cmd", "command"};

struct KeyLabel {
    std::string_view token, label;
};

constexpr KeyLabel kKeyLabels[] = {
    {"space", "Space"},     {"return", "\u21A9"}, {"tab", "\u21E5"},  {"esc", "\u238B"},
    {"left", "\u2190"},     {"right", "\u2192"},  {"up", "\u2191"},   {"down", "\u2193"},
};

bool isModifier(std::string_view token) {
    return std::find(std::begin(kModifierNames), std::end(kModifierNames), token) != std::end(kModifierNames);
}

// Names without a symbol are uppercased: "f5" becomes "F5".
std::string keyLabel(std::string_view token) {
    for (const auto& entry : kKeyLabels)
        if (entry.token == token) return std::string(entry.label);
    return Unicode::uppercased(token);
}

std::vector<std::string> pieces(const std::string& lowered) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= lowered.size()) {
        auto end = lowered.find('+', start);
        if (end == std::string::npos) end = lowered.size();
        if (end > start) result.push_back(lowered.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

} // namespace

std::vector<std::string> caps(std::string_view shortcut, bool includeShift) {
    auto tokens = pieces(Unicode::lowercased(shortcut));
    std::set<std::string, std::less<>> set(tokens.begin(), tokens.end());
    // Searched from the end, so "a+b" shows B, the key parse would choose as well.
    auto key = std::find_if(tokens.rbegin(), tokens.rend(), [](const std::string& token) { return !isModifier(token); });
    auto has = [&](std::initializer_list<std::string_view> names) {
        return std::any_of(names.begin(), names.end(), [&](std::string_view name) { return set.contains(name); });
    };
    bool control = has({"ctrl", "control"}), option = has({"opt", "option", "alt"});
    bool command = has({"cmd", "command"}), shift = has({"shift"});

    std::vector<std::string> result;
    // "ctrl+opt+cmd+shift+a" gives the Hyper cap and A when includeShift is set, and the Hyper
    // cap, Shift and A when it is not. With includeShift set but no Shift in the text, the three
    // modifiers are drawn separately.
    if (control && option && command && (!includeShift || shift)) {
        result.emplace_back("\u2726");
        if (shift && !includeShift) result.emplace_back("\u21E7");
    } else {
        if (control) result.emplace_back("\u2303");
        if (option) result.emplace_back("\u2325");
        if (shift) result.emplace_back("\u21E7");
        if (command) result.emplace_back("\u2318");
    }
    result.push_back(key == tokens.rend() ? std::string() : keyLabel(*key));
    return result;
}

} // namespace Kestrova::ShortcutFormat
