#pragma once
// The modes the indicator shows, with everything each place that shows one takes from it: the
// badge letter, the island's text, the word the mode file gives other processes, and the bar of
// the menu-bar glyph. A starred text is the same mode on the keyboard strategy.

#include <array>
#include <optional>
#include <string_view>

namespace Kestrova {

enum class ShownMode {
    insert,
    normal,
    normalKeys,
    visual,
    visualKeys,
    visualLine,
    search,
    command,
    click,
    scroll
};

enum class MenuBarBar { caret, block };

struct ShownModeEntry {
    ShownMode mode;
    std::string_view badge; // one character; Click and Scroll draw a symbol instead
    std::string_view islandText;
    std::string_view fileWord; // the mode file's "mode"
    MenuBarBar bar;
};

inline constexpr std::array<ShownModeEntry, 10> shownModes = {{
    {ShownMode::insert, "I", "INSERT", "insert", MenuBarBar::caret},
    {ShownMode::normal, "N", "NORMAL", "normal", MenuBarBar::block},
    {ShownMode::normalKeys, "N", "NORMAL*", "normal", MenuBarBar::block},
    {ShownMode::visual, "V", "VISUAL", "visual", MenuBarBar::block},
    {ShownMode::visualKeys, "V", "VISUAL*", "visual", MenuBarBar::block},
    {ShownMode::visualLine, "L", "V-LINE", "visual", MenuBarBar::block},
    {ShownMode::search, "/", "SEARCH", "search", MenuBarBar::block},
    {ShownMode::command, ":", "COMMAND", "command", MenuBarBar::block},
    {ShownMode::click, "", "CLICK", "click", MenuBarBar::block},
    {ShownMode::scroll, "", "SCROLL", "scroll", MenuBarBar::block},
}};

constexpr const ShownModeEntry& entry(ShownMode mode) {
    for (auto& each : shownModes)
        if (each.mode == mode) return each;
    return shownModes.front();
}
constexpr std::string_view islandText(ShownMode mode) {
    return entry(mode).islandText;
}
constexpr std::string_view fileWord(ShownMode mode) {
    return entry(mode).fileWord;
}
// The mode whose island text this is (exact, case-sensitive); absent for any other text.
constexpr std::optional<ShownMode> shownModeOf(std::string_view islandText) {
    for (auto& each : shownModes)
        if (each.islandText == islandText) return each.mode;
    return std::nullopt;
}

} // namespace Kestrova
