/*
 * Turns text such as "Cmd+Shift+K" into a key code with modifier flags, and serves the key names
 * in both directions. One table of names and codes feeds both maps: parse looks pieces up by name,
 * and the map from code to name is filtered from that same name map. Both maps are built on first
 * use and never change afterwards.
 */
#include "Kestrova/Shortcut.hpp"

#include "Kestrova/Unicode.hpp"
#include "Platform/Events.hpp"

#include <array>
#include <utility>

namespace Kestrova {

namespace {

namespace Flags = Platform::EventFlags;

// Several spellings share one flag. Names are matched exactly, so they stay in lower case, as
// parse lowers its text first.
constexpr std::pair<std::string_view, std::uint64_t> modifierTokens[] = {
    {"cmd", Flags::command},  {"command", Flags::command}, {"shift", Flags::shift}, {"ctrl", Flags::control},
    {"control", Flags::control}, {"opt", Flags::option},   {"option", Flags::option}, {"alt", Flags::option},
};

// Each code appears once, so the reverse map loses no name to a duplicate. "+" has no entry
// because parse splits on it.
constexpr std::pair<std::string_view, std::uint16_t> keyTable[] = {
    {"space", 49}, {"return", 36}, {"tab", 48},  {"esc", 53},    {"delete", 51}, {"a", 0},     {"s", 1},
    {"d", 2},      {"f", 3},       {"h", 4},     {"g", 5},       {"z", 6},       {"x", 7},     {"c", 8},
    {"v", 9},      {"b", 11},      {"q", 12},    {"w", 13},      {"e", 14},      {"r", 15},    {"y", 16},
    {"t", 17},     {"o", 31},      {"u", 32},    {"i", 34},      {"p", 35},      {"l", 37},    {"j", 38},
    {"k", 40},     {"n", 45},      {"m", 46},    {"1", 18},      {"2", 19},      {"3", 20},    {"4", 21},
    {"6", 22},     {"5", 23},      {"9", 25},    {"7", 26},      {"8", 28},      {"0", 29},    {"[", 33},
    {"]", 30},     {";", 41},      {"'", 39},    {",", 43},      {".", 47},      {"/", 44},    {"\\", 42},
    {"-", 27},     {"=", 24},      {"`", 50},    {"left", 123},  {"right", 124}, {"down", 125}, {"up", 126},
    {"f1", 122},   {"f2", 120},    {"f3", 99},   {"f4", 118},    {"f5", 96},     {"f6", 97},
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
            // This takes "k", "f" and "f5"; any other longer name must also be listed in `named`,
            // or it parses but has no entry in this map.
            bool keep = name.size() == 1 || name.front() == 'f';
            for (auto word : named)
                keep = keep || name == word;
            if (keep) built.emplace(code, name);
        }
        return built;
    }();
    return table;
}

std::optional<Shortcut> Shortcut::parse(std::string_view text) {
    auto lowered = Unicode::lowercased(text);
    std::uint64_t flags = 0;
    std::optional<std::uint16_t> key;
    size_t start = 0;
    // The bound includes the size so that the last piece is handled: it sets start to size + 1,
    // which ends the loop. "cmd+" yields an empty final piece, which is skipped.
    while (start <= lowered.size()) {
        auto end = lowered.find('+', start);
        if (end == std::string::npos) end = lowered.size();
        std::string piece = lowered.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        if (auto flag = modifierFlag(piece)) {
            flags |= *flag;
            continue;
        }
        // A piece that names no key clears one named before it.
        auto found = names().find(piece);
        // The last key piece decides: "a+b" gives b, "foo+a" gives a, "a+foo" gives none.
        key = found == names().end() ? std::nullopt : std::optional(found->second);
    }
    // Modifiers alone are no shortcut, while a key alone is one with flags 0.
    if (!key) return std::nullopt;
    return Shortcut{*key, flags};
}

} // namespace Kestrova
