// The Vim demo's editor text as data: the cursor's bar or block, the selection's tint, and the
// grapheme clusters each look covers whole.

#include "Kestrova/UI/Onboarding/EditorText.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Kestrova::UI {
namespace {

// Each row goes through a fresh engine, and EditorText is built from the state the keys leave
// behind. marked() writes the looks into the text, so one string checks both place and look: <▏>
// is the bar, [ ] the block and { } the tint. The second test also walks the runs, whose starts
// and lengths count UTF-16 units and have to tile the text without gaps.
struct Row {
    const char* name;
    const char* text;
    KsVim::Index cursor;
    bool insert;
    const char* keys; // fed after the reset
    const char* marked;
};

// The order matters: the keys act on the text, cursor and mode that the reset sets. With "abcd",
// cursor 0 and "vll", the cursor ends on c, which takes the block, while a and b take the tint:
// {ab}[c]d.
EditorText built(const Row& row) {
    KsVim::VimEngine engine;
    engine.simulateInsert = true;
    engine.resetBuffer(row.text, row.cursor, row.insert);
    engine.feed(row.keys);
    return EditorText::build(engine);
}

TEST(EditorText, Table) {
    const Row rows[] = {
        {"empty, Insert", "", 0, true, "", "<▏>"},
        {"empty, Normal", "", 0, false, "", "[ ]"},
        {"Insert at the end", "ab", 2, true, "", "ab<▏>"},
        {"Insert inside", "ab", 1, true, "", "a<▏>b"},
        {"Normal on a character", "ab\ncd", 1, false, "", "a[b]\ncd"},
        {"Normal on an empty line", "ab\n\ncd", 3, false, "", "ab\n[ ]\ncd"},
        {"Visual", "abcd", 0, false, "vll", "{ab}[c]d"},
        {"Visual backwards", "abcd", 3, false, "vh", "ab[c]{d}"},
        {"Visual line", "ab\ncd\nef", 4, false, "Vj", "ab\n{cd\ne}[f]"},
        {"Search", "ab cd", 0, false, "/cd", "ab cd"},
        {"Search on an empty text", "", 0, false, "/x", "[ ]"},
        {"Command", "ab", 0, false, ":w", "ab"},
        {"pending d", "ab", 0, false, "d", "[a]b"},
        {"pending 2 then done", "abc", 0, false, "2x", "[c]"},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(built(row).marked(), row.marked);
    }
}

TEST(EditorText, GraphemesAreCoveredWhole) {
    const Row rows[] = {
        // "é" as e and a combining acute: two UTF-16 units, one character.
        {"Graphemes: combining accent", "e\u0301x", 0, false, "", "[e\u0301]x"},
        {"Graphemes: emoji with a skin tone", "a\U0001F44D\U0001F3FDb", 1, false, "",
         "a[\U0001F44D\U0001F3FD]b"},
        {"Graphemes: Hangul in jamo", "\u1100\u1161\u11A8z", 0, false, "", "[\u1100\u1161\u11A8]z"},
        {"Graphemes: selection past an emoji", "\U0001F44D\U0001F3FDxy", 0, false, "vl",
         "{\U0001F44D\U0001F3FD}[x]y"},
        {"Graphemes: bar before a cluster", "e\u0301", 0, true, "", "<▏>e\u0301"},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto text = built(row);
        EXPECT_EQ(text.marked(), row.marked);
        int covered = 0;
        // A gap or an overlap shows at the first run whose start differs from the lengths summed
        // so far.
        for (auto& run : text.runs) {
            EXPECT_EQ(run.start, covered) << "runs follow each other";
            covered += run.length;
        }
        // Without this, text missing after the last run would go unnoticed.
        EXPECT_EQ(covered, static_cast<int>(text.text.size()));
    }
    auto emoji = built({"", "a\U0001F44D\U0001F3FDb", 1, false, "", ""});
    // Stops here on a wrong count, since runs[1] is read next.
    ASSERT_EQ(emoji.runs.size(), 3u);
    // The a is unit 0 and the two surrogate pairs are units 1 to 4, so b starts at 5.
    EXPECT_EQ(emoji.runs[1], (EditorText::Run{1, 4, EditorText::Look::block})) << "all four UTF-16 units";
}

} // namespace
} // namespace Kestrova::UI
