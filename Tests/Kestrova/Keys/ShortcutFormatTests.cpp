/*
 * Checks how a shortcut text is split into the key caps shown to the user, with the hyper
 * combination drawn as one cap.
 */
#include "Kestrova/Keys/ShortcutFormat.hpp"

#include <gtest/gtest.h>

namespace Kestrova {
namespace {

TEST(ShortcutFormat, CapsShowTheHyperKeyAsOneCapAndEveryOtherModifierInDisplayOrder) {
    using Caps = std::vector<std::string>;
    struct Row {
        std::string_view shortcut;
        bool includeShift;
        Caps caps;
    };
    // Control, Option and Command together become the hyper cap. With includeShift true Shift must
    // be held too, and is then absorbed; without it the three stay separate. With false, Shift
    // keeps its own cap after the hyper one. The last cap is the key: the last name wins, and it
    // is empty if there is none.
    const Row rows[] = {
        {"cmd+shift+space", false, {"\u21E7", "\u2318", "Space"}},
        {"cmd+shift+j", false, {"\u21E7", "\u2318", "J"}},
        {"CTRL+Opt+CMD+F", false, {"\u2726", "F"}},
        {"control+alt+command+return", false, {"\u2726", "\u21A9"}},
        {"ctrl+opt+cmd+shift+space", true, {"\u2726", "Space"}},
        {"ctrl+opt+cmd+space", true, {"\u2303", "\u2325", "\u2318", "Space"}},
        {"ctrl+opt+cmd+shift+j", false, {"\u2726", "\u21E7", "J"}},
        {"ctrl+j", false, {"\u2303", "J"}},
        {"opt+esc", false, {"\u2325", "\u238B"}},
        {"alt+tab", false, {"\u2325", "\u21E5"}},
        {"j+k", false, {"K"}},
        {"cmd+shift", false, {"\u21E7", "\u2318", ""}},
        {"", false, {""}},
        {"ctrl++opt+cmd+left", false, {"\u2726", "\u2190"}},
        {"ctrl+opt+cmd+down", false, {"\u2726", "\u2193"}},
        {"cmd+f5", false, {"\u2318", "F5"}},
        {"cmd+delete", false, {"\u2318", "DELETE"}},
        {"cmd+up+right", false, {"\u2318", "\u2192"}},
    };
    for (const auto& row : rows) EXPECT_EQ(ShortcutFormat::caps(row.shortcut, row.includeShift), row.caps) << row.shortcut;
}

} // namespace
} // namespace Kestrova
