/*
 * Feeds Normal-mode commands in key notation to small buffers and checks the text, cursor, mode
 * and failure flag they leave. Table rows go through checkEdits, which builds a new engine for
 * each row, so rows cannot affect one another. Checks that need several feeds, the undo depth, a
 * viewport or a host callback drive an engine of their own, and there the state carries over from
 * one feed to the next. Cursor values are zero-based offsets into the whole text, with a newline
 * taking one place.
 */
#include "EngineCase.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

using namespace KsVim;

namespace {

// Joins count copies of line with newlines and leaves none at the end, so lines(2, "x") gives
// "x\nx". The count must be at least 1, because pop_back on an empty string is undefined.
std::string lines(int count, const char* line) {
    std::string out;
    for (int i = 0; i < count; ++i) out += std::string(line) + "\n";
    out.pop_back();
    return out;
}

} // namespace

// Counts are not all treated alike. 5x on three characters deletes what is there, while 3r on two
// characters fails and changes nothing. 5J on "c" with one line below joins just that line and
// leaves the cursor on the joining space, offset 5.
TEST(Commands, DeletesAndChanges) {
    checkEdits({
        {"abc", 1, "x", "ac", 1},
        {"abc", 2, "x", "ab", 1},
        {"abc", 0, "5x", "", 0},
        {"", 0, "x", "", 0},
        {"a\nb", 0, "x", "\nb", 0},
        {"abc", 2, "X", "ac", 1},
        {"abc", 0, "X", "abc", 0},
        {"abc", 0, "sX<Esc>", "Xbc", 0},
        {"a\n\nb", 2, "3sX<Esc>", "a\nX\nb", 2}, // an empty line drops the count
        {"  abc\ndef", 1, "SX<Esc>", "X\ndef", 0},
        {"abc def", 4, "D", "abc ", 3},
        {"a\nb\nc", 0, "2D", "c", 0},
        {"abc def", 4, "CX<Esc>", "abc X", 4},
        {"ab", 0, "2rx", "xx", 1},
        {"ab", 0, "3rx", "ab", 0, Mode::normal, true},
        {"", 0, "rx", "", 0, Mode::normal, true},
        {"a\n\nb", 2, "rx", "a\n\nb", 2, Mode::normal, true},
        {"aB", 0, "3~", "Ab", 1},
        {"abc", 0, "~", "Abc", 1},
        {"a\n\nb", 2, "~", "a\n\nb", 2},
        {"", 0, "~", "", 0},
        {"a\nbc", 2, "3J", "a\nbc", 2},   // on the last line: to its start, no failure
        {"a\nbc", 3, "J", "a\nbc", 3, Mode::normal, true},
        {"a\nb\nc\nd", 4, "5J", "a\nb\nc d", 5},
    });
}

// checkEdit turns simulateInsert on, so typed text lands in the engine's own buffer. Esc steps
// back onto the last typed character: 3iab puts in six characters and ends at offset 5. Rows
// without Esc stay in Insert mode, where the cursor may sit one past the last character.
TEST(Commands, InsertEntries) {
    checkEdits({
        {"abc", 1, "iX<Esc>", "aXbc", 1},
        {"abc", 1, "aX<Esc>", "abXc", 2},
        {"abc", 1, "AX<Esc>", "abcX", 3},
        {"  \tx", 0, "IY<Esc>", "  \tYx", 3},
        {"  x", 2, "gIY<Esc>", "Y  x", 0},
        {"", 0, "aX<Esc>", "X", 0},
        {"ab", 0, "oX<Esc>", "ab\nX", 3},
        {"ab", 1, "OX<Esc>", "X\nab", 0},
        {"abc", 0, "RXY<Esc>", "XYc", 1},
        {"abc", 0, "3iab<Esc>", "ababababc", 5},
        {"ab", 0, "2oX<Esc>", "ab\nX\nX", 5},
        {"abc", 0, "A", "abc", 3, Mode::insert}, // vim-skip: still inserting
        {"", 0, "a", "", 0, Mode::insert}, // vim-skip: still inserting
        {"ab", 1, "o", "ab\n", 3, Mode::insert}, // vim-skip: still inserting
        {"ab", 1, "O", "\nab", 0, Mode::insert}, // vim-skip: still inserting
        {"  \t", 0, "I", "  \t", 3, Mode::insert}, // vim-skip: still inserting
    });
    // This stands outside the table because an EditRow has no field for Replace mode.
    VimEngine e("abc", 0);
    e.feed("R");
    EXPECT_TRUE(e.isReplaceMode());
}

TEST(Commands, InsertAtLastInsertPosition) {
    VimEngine e("abcdefgh", 5);
    e.simulateInsert = true;
    e.feed("a<Esc>");
    EXPECT_EQ(EngineTestPeer::lastInsertPos(e), 6);
    e.feed("0d5l");
    EXPECT_EQ(e.textString(), "fgh");
    // The stored position 6 now lies past the three characters left, so gi stops at offset 3, the
    // end of the text.
    e.feed("gi");
    EXPECT_EQ(e.mode, Mode::insert);
    EXPECT_EQ(e.cursor, 3);
}

TEST(Commands, UndoAndRedoCounts) {
    checkEdits({
        {"abc", 0, "xx2u", "abc", 0},
        {"abc", 0, "x2u", "abc", 0}, // the second step finds nothing and is skipped silently
        {"abc", 0, "xxx3u2<C-r>", "c", 0}, // vim-skip: one undo block per :normal there
        {"abc", 0, "u", "abc", 0},
        {"abc", 0, "<C-r>", "abc", 0},
        {"abc", 2, "xu", "abc", 2},
    });
    const std::string huge = std::to_string(std::numeric_limits<Index>::max());
    VimEngine e("abc", 0);
    // The largest count an Index can hold must neither overflow nor count as a failure. Undo takes
    // back the two deletions there are and stops, and the redo below does the same.
    e.feed("xx" + huge + "u");
    EXPECT_EQ(e.textString(), "abc");
    e.feed(huge + "<C-r>");
    EXPECT_EQ(e.textString(), "c");
    EXPECT_FALSE(e.lastCommandFailed);
}

TEST(Commands, VisualEntries) {
    VimEngine e("abc\ndef", 1);
    e.feed("v");
    EXPECT_EQ(e.mode, Mode::visual);
    EXPECT_EQ(e.anchor, 1);
    VimEngine f("abc\ndef", 5);
    f.feed("V");
    EXPECT_EQ(f.mode, Mode::visualLine);
    // The anchor keeps the exact cursor offset even in a linewise selection. It is 5, the "e", and
    // not the line start at 4.
    EXPECT_EQ(f.anchor, 5);
    VimEngine g("abc", 1);
    g.feed("gv"); // nothing selected before: a silent no-op
    EXPECT_EQ(g.mode, Mode::normal);
    EXPECT_FALSE(g.lastCommandFailed);
}

TEST(Commands, HostCommands) {
    std::vector<std::pair<std::string, Index>> calls;
    VimEngine e("abc", 0);
    e.feed("ZZ"); // no host attached: nothing happens
    EXPECT_FALSE(e.lastCommandFailed);
    // The callback holds calls by reference, which works because calls is declared before the
    // engine and so outlives it.
    e.hostCommand = [&](const std::string& name, Index count) { calls.emplace_back(name, count); };
    e.feed("ZZ");
    e.feed("ZQ");
    e.feed("3gt");
    e.feed("gT");
    const std::vector<std::pair<std::string, Index>> expected = {{"wq", 1}, {"q", 1}, {"gt", 3}, {"gT", 1}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(e.textString(), "abc");
    // Commands passed to the host leave the buffer alone and must not add an undo step.
    EXPECT_EQ(EngineTestPeer::undoDepth(e), 0u);
}

TEST(Commands, PageKeys) {
    const std::string text = lines(60, "  x");
    struct Row {
        std::optional<VimEngine::Viewport> viewport;
        const char* keys;
        Index line;
    };
    const Row rows[] = {
        {VimEngine::Viewport{10, 29}, "<C-d>", 30},
        {VimEngine::Viewport{10, 29}, "<C-f>", 38},
        {VimEngine::Viewport{10, 29}, "<C-u>", 10},
        {VimEngine::Viewport{10, 29}, "<C-b>", 2},
        {std::nullopt, "<C-f>", 40},
        {std::nullopt, "<C-b>", 0},
        {std::nullopt, "<C-d>", 30},
        {std::nullopt, "<C-u>", 10},
        {std::nullopt, "5<C-d>", 30}, // a count changes nothing
        {std::nullopt, "<PageDown>", 40},
        {std::nullopt, "<S-Up>", 0},
        {VimEngine::Viewport{10, 10}, "<C-d>", 21},
        {VimEngine::Viewport{10, 11}, "<C-f>", 21},
        {VimEngine::Viewport{10, 5}, "<C-f>", 21},
        {std::nullopt, "99<C-f><C-f><C-f>", 59},
    };
    for (const Row& r : rows) {
        VimEngine e(text, 20 * 4);
        e.viewport = r.viewport;
        e.feed(r.keys);
        EXPECT_EQ(e.cursor, r.line * 4 + 2) << r.keys;
    }
}

TEST(Commands, PromptsOpen) {
    VimEngine e("abc", 0);
    e.feed("2:");
    EXPECT_EQ(e.mode, Mode::command);
    // A count before the colon becomes a range that starts at the cursor line, so 2 gives that
    // line and one more.
    EXPECT_EQ(e.pendingDescription(), ":.,.+1");
    VimEngine f("abc", 0);
    f.feed(":");
    EXPECT_EQ(f.pendingDescription(), ":");
    VimEngine g("abc", 0);
    g.feed("?");
    EXPECT_EQ(g.mode, Mode::search);
    EXPECT_EQ(g.pendingDescription(), "?");
}

TEST(Commands, PasteLeavingCursorAfter) {
    VimEngine e("a\nb\nc", 0);
    e.feed("yj");
    e.feed("gp");
    EXPECT_EQ(e.textString(), "a\na\nb\nb\nc");
    EXPECT_EQ(e.cursor, 6); // the start of line 3
    VimEngine f("abc", 0);
    // The copied "a" lands at offset 1, and gp leaves the cursor just behind it, at 2.
    f.feed("ylgp");
    EXPECT_EQ(f.textString(), "aabc");
    EXPECT_EQ(f.cursor, 2);
    VimEngine g("abc", 0);
    // Nothing has been yanked in this new engine, so the paste fails and leaves the text as it
    // was.
    g.feed("gp");
    EXPECT_TRUE(g.lastCommandFailed);
    EXPECT_EQ(g.textString(), "abc");
}

// The undo depth shows which commands count as changes: it must grow by one for each of those and
// stay put for yanks and selections.
TEST(Commands, ChangingCommandsList) {
    VimEngine e("abc", 0);
    e.feed("x");
    EXPECT_EQ(EngineTestPeer::undoDepth(e), 1u);
    e.feed("~"); // changes: one more step
    EXPECT_EQ(EngineTestPeer::undoDepth(e), 2u);
    e.feed("Y"); // not a changing command
    e.feed("v<Esc>");
    EXPECT_EQ(EngineTestPeer::undoDepth(e), 2u);
    e.feed("i<Esc>"); // an insert that typed nothing still keeps its step
    EXPECT_EQ(EngineTestPeer::undoDepth(e), 3u);
}
