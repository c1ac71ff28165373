/*
 * Runs ex command lines and checks what they do to text, cursor, registers, undo history and host
 * calls. The tables use checkEx, which builds a new engine for each row, types the colon, the line
 * and Enter key by key, and expects Normal mode afterwards. The remaining tests keep one engine
 * over several lines, because they follow state that must last from one command to the next. Line
 * numbers in commands start at 1, while cursor values are zero-based offsets.
 */
#include "EngineCase.hpp"

#include <gtest/gtest.h>

using namespace KsVim;

namespace {

constexpr const char* kTen = "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10";

} // namespace

// An address with no command moves to the first non-blank of its line, and a range moves to its
// last line: 2,4 ends at offset 9. Numbers outside the text are clamped here, so 0 means the first
// line and 99 the last.
TEST(Ex, AddressesMoveTheCursor) {
    const ExRow rows[] = {
        {kTen, 0, "5", kTen, 12},
        {kTen, 9, "0", kTen, 0},
        {kTen, 9, "1", kTen, 0},
        {kTen, 0, "99", kTen, 27},
        {kTen, 0, "$", kTen, 27},
        {kTen, 0, "::::5", kTen, 12},
        {kTen, 0, "  :  3  ", kTen, 6},
        {kTen, 0, "+2", kTen, 6},
        {kTen, 12, "-", kTen, 9},
        {kTen, 12, ".+1", kTen, 15},
        {kTen, 0, "2,4", kTen, 9},
        {kTen, 0, "%", kTen, 27},
        {"a\n  b\nc", 0, "2", "a\n  b\nc", 4},
        {kTen, 0, "", kTen, 0},
        {kTen, 0, "99999999999999999999999", kTen, 27}, // saturates, clamps to the last line
    };
    for (const auto& r : rows)
        checkEx(r);
}

TEST(Ex, RangesAndErrors) {
    const ExRow rows[] = {
        {kTen, 0, "3,1d", "l4\nl5\nl6\nl7\nl8\nl9\nl10", 0},
        {kTen, 0, "0d", kTen, 0, true},
        {kTen, 0, "20d", kTen, 0, true},
        {kTen, 0, "-1d", kTen, 0, true},
        {kTen, 0, "99999999999999999999999d", kTen, 0, true},
        {kTen, 0, ".,+2d", "l4\nl5\nl6\nl7\nl8\nl9\nl10", 0},
        {kTen, 0, "2;+1d", "l1\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10", 3},
        {kTen, 0, "2,+1d", "l1\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10", 3},
        {kTen, 3, ",3d", "l1\nl4\nl5\nl6\nl7\nl8\nl9\nl10", 3},
        {kTen, 0, "%d", "", 0},
        {kTen, 24, "$d", "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9", 24},
        {kTen, 0, "sort", kTen, 0, true},
        {kTen, 0, "writ", kTen, 0, true},
        {kTen, 0, "del", kTen, 0, true},
        {kTen, 0, "#", kTen, 0, true},
        {kTen, 0, "set number", kTen, 0},
        {kTen, 0, "silent d", kTen, 0},
        {kTen, 0, "noh", kTen, 0},
        {kTen, 0, "'x,2d", "l3\nl4\nl5\nl6\nl7\nl8\nl9\nl10", 0},
    };
    for (const auto& r : rows)
        checkEx(r);
}

// Each further > adds one shift width, so >>> indents by 3 * 4 = 12 spaces. A move may target the
// last line of its own range, which changes only the cursor, but 2,4m3 aims inside the range and
// fails. %norm dd must reach each original line even though the lines shift up as they are
// deleted. A run by fixed line numbers could skip b.
TEST(Ex, LineCommands) {
    const ExRow rows[] = {
        {"a", 0, ">>>", "            a", 12},
        {"a", 0, "> >", "    a", 4},
        {"a\nb\nc", 0, "2,3>", "a\n    b\n    c", 12},
        {"        a", 0, "<", "    a", 4},
        {kTen, 3, "j", "l1\nl2 l3\nl4\nl5\nl6\nl7\nl8\nl9\nl10", 3},
        {kTen, 0, "2,4j", "l1\nl2 l3 l4\nl5\nl6\nl7\nl8\nl9\nl10", 3},
        {kTen, 0, "1,1j", "l1 l2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10", 0},
        {"a\n  b", 0, "j!", "a  b", 0},
        {"a\n  b", 0, "j", "a b", 0},
        {kTen, 27, "j", kTen, 27, true},
        {"a\nb\nc", 0, "%norm Ax", "ax\nbx\ncx", 7},
        {"a\nb\nc", 0, "%norm", "a\nb\nc", 4},
        {"a\nb\nc", 0, "2,3normal  iy", "a\nyb\nyc", 5},
        {"a\nb\nc", 0, "%norm dd", "", 0},
        {"a\nb\nc", 2, "m0", "b\na\nc", 0},
        {"a\nb\nc", 2, "m$", "a\nc\nb", 4},
        {"a\nb\nc\nd", 2, "2,3m3", "a\nb\nc\nd", 4},
        {"a\nb\nc\nd", 2, "2,4m3", "a\nb\nc\nd", 2, true},
        {"a\nb\nc", 2, "t.", "a\nb\nb\nc", 4},
        {"a\nb\nc", 0, "m+1", "b\na\nc", 2},
        {"a\nb\nc", 4, "m-2", "a\nc\nb", 2},
        {"a\nb\nc", 0, "t0", "a\na\nb\nc", 0},
        {"a\nb\nc", 0, "1,2t$", "a\nb\nc\na\nb", 8},
        {"a\nb\nc", 0, "m5", "a\nb\nc", 0, true},
        {"a\nb\nc", 0, "m-", "a\nb\nc", 0, true},
        {"a\nb\nc", 0, "mx", "a\nb\nc", 0, true},
        {"a\nb\nc", 0, "t-5", "a\nb\nc", 0, true},
    };
    for (const auto& r : rows)
        checkEx(r);
}

TEST(Ex, YankAndDeleteRegisters) {
    VimEngine e(kTen, 3);
    runExLine(e, ",3y");
    EXPECT_EQ(e.unnamedRegister(), (Register{"l2\nl3", true}));
    EXPECT_EQ(e.registerText(Character(U'0')), "l2\nl3");
    EXPECT_EQ(e.cursor, 3);
    EXPECT_EQ(EngineTestPeer::undoDepth(e), 0u); // a yank is no undo step

    runExLine(e, "4,5d a");
    EXPECT_EQ(e.unnamedRegister(), (Register{"l4\nl5", true}));
    EXPECT_FALSE(e.registerText(Character(U'a')));
    // The deletion left the cursor on l6, so pasting above it puts the two lines back where they
    // were.
    e.feed("P");
    EXPECT_EQ(e.textString(), kTen);
}

TEST(Ex, VisualRange) {
    VimEngine e(kTen, 3);
    e.feed("Vjj:");
    for (const Character& c : Text("d"))
        e.handle(Key::character(c));
    e.handle(Key::enter());
    EXPECT_EQ(e.textString(), "l1\nl5\nl6\nl7\nl8\nl9\nl10");

    // Without an earlier selection the marks give no line, so the cursor line goes.
    VimEngine fresh(kTen, 3);
    runExLine(fresh, "'<,'>d");
    EXPECT_EQ(fresh.textString(), "l1\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10");
}

// Several spellings lead to one host name, and the host always receives a count of 1 in this
// table. In the last row the range, the bang and the file name are dropped, and only "w" arrives.
TEST(Ex, HostCommands) {
    std::vector<std::pair<std::string, Index>> calls;
    VimEngine e("abc", 0);
    e.hostCommand = [&](const std::string& name, Index count) { calls.emplace_back(name, count); };
    const std::pair<const char*, const char*> table[] = {
        {"w", "w"},     {"update", "w"}, {"q", "q"},     {"close", "q"},        {"x", "wq"},
        {"exit", "wq"}, {"wq", "wq"},    {"qa", "qa"},   {"quitall", "qa"},     {"xa", "wqa"},
        {"wqa", "wqa"}, {"tabn", "gt"},  {"tabN", "gT"}, {"tabprevious", "gT"}, {"1,1w! file", "w"},
    };
    for (const auto& [line, host] : table) {
        // The engine and its callback serve all rows, so earlier calls must be cleared before each
        // line.
        calls.clear();
        runExLine(e, line);
        // This has to be an ASSERT, because calls[0] is read next and does not exist if the host
        // was not called.
        ASSERT_EQ(calls.size(), 1u) << line;
        EXPECT_EQ(calls[0], (std::pair<std::string, Index>{host, 1})) << line;
        EXPECT_FALSE(e.lastCommandFailed) << line;
    }
    EXPECT_EQ(EngineTestPeer::undoDepth(e), 0u);

    VimEngine none("abc", 0);
    // Without a host callback the command does nothing and does not count as a failure.
    runExLine(none, "w");
    EXPECT_FALSE(none.lastCommandFailed);
}

// Each undo or redo line moves one step through the same history the Normal-mode keys use.
TEST(Ex, UndoAndRedoOnTheCommandLine) {
    VimEngine e("abc", 0);
    e.feed("x");
    e.feed("x");
    // The steps below rely on exactly two deletions, so the test stops here if they did not
    // happen.
    ASSERT_EQ(e.textString(), "c");
    runExLine(e, "u");
    EXPECT_EQ(e.textString(), "bc");
    runExLine(e, "undo");
    EXPECT_EQ(e.textString(), "abc");
    runExLine(e, "u"); // nothing left: no change, no failure
    EXPECT_EQ(e.textString(), "abc");
    EXPECT_FALSE(e.lastCommandFailed);
    runExLine(e, "red");
    EXPECT_EQ(e.textString(), "bc");
    runExLine(e, "redo");
    EXPECT_EQ(e.textString(), "c");
    runExLine(e, "red");
    EXPECT_EQ(e.textString(), "c");
    // Every step is still there for the Normal-mode keys.
    e.feed("uu");
    EXPECT_EQ(e.textString(), "abc");
    e.feed("<C-r><C-r>");
    EXPECT_EQ(e.textString(), "c");
    // Only the two deletions are on the stack: the undo and redo lines added no steps of their
    // own.
    EXPECT_EQ(EngineTestPeer::undoDepth(e), 2u);
}

TEST(Ex, UndoBracket) {
    // One command line is one undo step, with the cursor from before the line.
    VimEngine e(kTen, 6);
    runExLine(e, "2,3d");
    EXPECT_EQ(EngineTestPeer::undoDepth(e), 1u);
    e.feed("u");
    EXPECT_EQ(e.textString(), kTen);
    EXPECT_EQ(e.cursor, 6);

    // A line that changes nothing leaves no step and keeps the redo history.
    runExLine(e, "sort");
    runExLine(e, "s/zzz/y/");
    runExLine(e, "5");
    runExLine(e, "w");
    EXPECT_EQ(EngineTestPeer::undoDepth(e), 0u);
    // The undone deletion must still be there to redo. A line that took a step of its own without
    // changing anything would have cost the user that redo.
    EXPECT_EQ(EngineTestPeer::redoDepth(e), 1u);
    e.feed("<C-r>");
    EXPECT_EQ(e.textString(), "l1\nl4\nl5\nl6\nl7\nl8\nl9\nl10");

    // :normal keys take their own steps.
    VimEngine n("a\nb", 0);
    runExLine(n, "%norm Ax");
    EXPECT_EQ(n.textString(), "ax\nbx");
    // Each line's run is a step of its own, so the first u takes back only the x on the last line.
    n.feed("u");
    EXPECT_EQ(n.textString(), "ax\nb");
    n.feed("u");
    EXPECT_EQ(n.textString(), "a\nb");
    EXPECT_EQ(EngineTestPeer::undoDepth(n), 0u);
}

TEST(Ex, NormalWithHostInsert) {
    // The keys edit the buffer even while the host types Insert-mode text itself.
    VimEngine e("a\nb", 0);
    // With this off, Insert-mode keys are normally passed to the host, and the x would never reach
    // the buffer. The run has to edit the text itself and then restore the setting, which is
    // checked below.
    e.simulateInsert = false;
    runExLine(e, "%norm Ax");
    EXPECT_EQ(e.textString(), "ax\nbx");
    EXPECT_FALSE(e.simulateInsert);
    EXPECT_EQ(e.mode, Mode::normal);
}

TEST(Ex, CountedColonPrefillsARange) {
    VimEngine e(kTen, 0);
    // The count includes the cursor line, so 3 reaches two lines further down.
    e.feed("3:");
    EXPECT_EQ(e.pendingDescription(), ":.,.+2");
    e.feed("d<CR>");
    EXPECT_EQ(e.textString(), "l4\nl5\nl6\nl7\nl8\nl9\nl10");
}
