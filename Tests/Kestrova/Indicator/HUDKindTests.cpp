/*
 * Checks that HUDKind::of turns a mode text into the expected letter, name, colour and optional
 * symbol, comparing whole values, so a wrong field in any row fails that row.
 */
#include "Kestrova/Indicator/HUDKind.hpp"
#include "Kestrova/Support/SystemColors.hpp"

#include <gtest/gtest.h>

using namespace Kestrova;

namespace {

struct KindCase {
    std::string mode;
    HUDKind expected;
};

// Matching is exact: "normal" and "Insert " with its trailing space miss the known modes and come
// out gray. A star adds to the name, and only for NORMAL does it change the colour too. The rows
// with a symbol have an empty letter. The last row needs the first character taken whole, as É is
// two bytes in UTF-8.
const KindCase kKindCases[] = {
    {"NORMAL", {"N", "Normal", SystemColors::blue, std::nullopt}},
    {"NORMAL*", {"N", "Normal \u00B7 keys", SystemColors::indigo, std::nullopt}},
    {"INSERT", {"I", "Insert", SystemColors::green, std::nullopt}},
    {"VISUAL", {"V", "Visual", SystemColors::purple, std::nullopt}},
    {"VISUAL*", {"V", "Visual \u00B7 keys", SystemColors::purple, std::nullopt}},
    {"V-LINE", {"L", "Visual line", SystemColors::purple, std::nullopt}},
    {"SEARCH", {"/", "Search", SystemColors::orange, std::nullopt}},
    {"COMMAND", {":", "Command", SystemColors::orange, std::nullopt}},
    {"CLICK", {"", "Click", SystemColors::orange, "cursorarrow.click.2"}},
    {"SCROLL", {"", "Scroll", SystemColors::teal, "arrow.up.and.down.text.horizontal"}},
    // Outside the table: the first character, the name capitalised word by word, gray.
    {"normal", {"n", "Normal", SystemColors::gray, std::nullopt}},
    {"REPLACE", {"R", "Replace", SystemColors::gray, std::nullopt}},
    {"", {"", "", SystemColors::gray, std::nullopt}},
    {"VISUAL BLOCK", {"V", "Visual Block", SystemColors::gray, std::nullopt}},
    {"Insert ", {"I", "Insert ", SystemColors::gray, std::nullopt}},
    {"\u00C9TAT libre", {"\u00C9", "\u00C9tat Libre", SystemColors::gray, std::nullopt}},
};

} // namespace

TEST(HUDKind, TableAndFallback) {
    for (const auto& test : kKindCases)
        EXPECT_EQ(HUDKind::of(test.mode), test.expected) << "mode '" << test.mode << "'";
}
