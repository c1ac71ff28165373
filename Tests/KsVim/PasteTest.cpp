/*
 * Checks pasting, number increments and the repeat of the last change. Table tests build a new
 * engine per row and call the engine's internal operations through the test peer, then compare
 * text, cursor and failure flag. The tests with Keys in their suite name type real key sequences
 * instead, so parsing and the operations are exercised together. The repeat tests either plant a
 * record directly or let typed commands leave one, and then look at the text, the record and the
 * undo depth.
 */
#include "EngineCase.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace KsVim {
namespace {

using Peer = EngineTestPeer;
using Side = EngineTestPeer::Side;
// Used as a count or a delta to push the arithmetic to the edge of the 64-bit range.
constexpr Index kMax = std::numeric_limits<Index>::max();

struct PasteRow {
    const char* text;
    // Cursors are character indexes into the whole text with newlines counted, so in "cd\nef" the
    // f is at 4.
    Index cursor;
    Side side;
    Index count;
    Register reg;
    const char* expected;
    Index expectedCursor;
};

// A linewise register holds its text without the final newline and lands on lines of its own, with
// the cursor on the first nonblank: "  ab" pasted below "cd" puts it at 3 + 2 = 5. Characterwise
// text of one line leaves the cursor on its last pasted character, but text containing a newline
// leaves it on the first. On an empty line, "after" inserts at the cursor, so the text does not
// slip past the newline.
TEST(Paste, Table) {
    const PasteRow rows[] = {
        {"cd", 0, Side::after, 1, {"ab", true}, "cd\nab", 3},
        {"cd", 1, Side::before, 1, {"ab", true}, "ab\ncd", 0},
        {"cd\nef", 0, Side::after, 1, {"  ab", true}, "cd\n  ab\nef", 5},
        {"cd\nef", 4, Side::before, 2, {"ab", true}, "cd\nab\nab\nef", 3},
        {"cd\nef", 0, Side::after, 2, {"a\nb", true}, "cd\na\nb\na\nb\nef", 3},
        {"cd\n", 0, Side::after, 1, {"ab", true}, "cd\nab\n", 3},
        {"", 0, Side::after, 1, {"ab", true}, "\nab", 1},
        {"a\n\nb", 2, Side::after, 1, {"xy", false}, "a\nxy\nb", 3},
        {"ab", 1, Side::after, 1, {"xy", false}, "abxy", 3},
        {"ab", 1, Side::before, 1, {"xy", false}, "axyb", 2},
        {"b", 0, Side::after, 3, {"a", false}, "baaa", 3},
        {"ab", 0, Side::after, 1, {"x\ny", false}, "ax\nyb", 1},
        {"", 0, Side::after, 1, {"ab", false}, "ab", 1},
        {"ab", 0, Side::after, 1, {"", false}, "ab", 0},
    };
    for (const auto& row : rows) {
        VimEngine e(row.text, row.cursor);
        // The register content is handed over directly, with no register name, so these rows do
        // not depend on anything stored in the engine.
        Peer::paste(e, row.side, std::nullopt, row.count, row.reg);
        EXPECT_EQ(e.textString(), row.expected) << row.text << " / " << row.reg.text;
        EXPECT_EQ(e.cursor, row.expectedCursor) << row.text << " / " << row.reg.text;
        // This holds for the empty register too: pasting nothing changes nothing but is not a
        // failure.
        EXPECT_FALSE(e.lastCommandFailed);
    }
}

TEST(Paste, ReadsTheNamedRegisterAndFailsWithoutOne) {
    VimEngine e("ab", 0);
    // Register a has not been written yet, so the paste must fail and leave the text as it was.
    Peer::paste(e, Side::after, Character(U'a'), 1);
    EXPECT_TRUE(e.lastCommandFailed);
    EXPECT_EQ(e.textString(), "ab");

    Peer::writeRegister(e, Character(U'a'), "X", false, RegisterWrite::yank);
    // Cleared by hand so that the next check reports on the second paste alone.
    e.lastCommandFailed = false;
    // The upper-case name reads the same register as the lower-case one; two copies of "X" go in
    // after the a, and the cursor column becomes 2, that of the last X.
    Peer::paste(e, Side::after, Character(U'A'), 2);
    EXPECT_FALSE(e.lastCommandFailed);
    EXPECT_EQ(e.textString(), "aXXb");
    EXPECT_EQ(Peer::curswant(e), 2);
}

TEST(Paste, HugeCountFailsWithoutGrowingTheText) {
    VimEngine e("ab", 0);
    // Three characters times 2^63 - 1 copies does not fit in an Index, so the size must be refused
    // before any text is built.
    Peer::paste(e, Side::after, std::nullopt, kMax, Register{"xyz", false});
    EXPECT_TRUE(e.lastCommandFailed);
    EXPECT_EQ(e.textString(), "ab");
}

TEST(PasteKeys, PutCommands) {
    // In the third row x takes "a" and leaves "bc" with the cursor on b, and 3p puts three copies
    // after it: "baaac", cursor on the last copy at 3.
    checkEdits({
        {"ab\ncd", 0, "yyjp", "ab\ncd\nab", 6},
        {"ab\ncd", 0, "yyjP", "ab\nab\ncd", 3},
        {"abc", 0, "x3p", "baaac", 3},
        {"abc", 0, "\"qylp\"qp", "aaabc", 2},
    });
}

struct IncRow {
    const char* text;
    Index cursor;
    Index delta;
    const char* expected; // nullptr: the command fails and the text stays
    Index expectedCursor;
};

// Runs each row on a new engine and applies the delta directly; a negative delta is a decrement.
void checkIncrements(const std::vector<IncRow>& rows) {
    for (const auto& row : rows) {
        VimEngine e(row.text, row.cursor);
        Peer::incrementNumber(e, row.delta);
        // A failed increment must leave text and cursor alone. The row's expectedCursor is not
        // read on this path, and the continue keeps the null expected out of the string comparison
        // below.
        if (!row.expected) {
            EXPECT_TRUE(e.lastCommandFailed) << row.text << " " << row.delta;
            EXPECT_EQ(e.textString(), row.text);
            EXPECT_EQ(e.cursor, row.cursor);
            continue;
        }
        EXPECT_FALSE(e.lastCommandFailed) << row.text << " " << row.delta;
        EXPECT_EQ(e.textString(), row.expected) << row.text << " " << row.delta;
        EXPECT_EQ(e.cursor, row.expectedCursor) << row.text << " " << row.delta;
        // The wanted column follows the cursor to the last digit. It can be compared with the
        // index because the rows that succeed have a single line.
        EXPECT_EQ(Peer::curswant(e), e.cursor) << row.text;
    }
}

// The number under the cursor, or else the next one on the line, is changed as a whole, and the
// cursor ends on its last digit: "12345" with the cursor on the 3 becomes "12344". A minus sign
// directly before the digits belongs to the number, even after a letter. "08" is decimal because 8
// is no octal digit, and "0x" without hex digits is just a 0 followed by x. A number wholly before
// the cursor is not found.
TEST(Increment, Decimal) {
    checkIncrements({
        {"x 9 y", 0, 1, "x 10 y", 3},
        {"5", 0, -1, "4", 0},
        {"0", 0, -1, "-1", 1},
        {"-1", 1, 1, "0", 0},
        {"-10", 0, 11, "1", 0},
        {"x-5", 0, 1, "x-4", 2},
        {"abc12def", 4, 1, "abc13def", 4},
        {"12345", 2, -1, "12344", 4},
        {"7", 0, 5, "12", 1},
        {"1x2", 1, 1, "1x3", 2},
        {"a1b2", 2, 1, "a1b3", 3},
        {"08", 0, 1, "9", 0},
        {"-0", 0, 1, "1", 0},
        {"0x", 0, 1, "1x", 0},
        {"", 0, 1, nullptr, 0},
        {"abc\n", 0, 1, nullptr, 0},
        {"x 12 y", 5, 1, nullptr, 0},
        {"0x", 1, 1, nullptr, 0},
    });
}

// The base comes from the prefix, and the digits keep at least their old width: "007" becomes
// "010". A minus sign before such a number is left in place and does not affect the sum, so "-007"
// plus 1 gives "-010". Values are unsigned 64-bit: "010" is 8, and 8 - 9 wraps to 2^64 - 1,
// written as 22 octal digits after the leading 0.
TEST(Increment, OctalHexBinary) {
    checkIncrements({
        {"007", 0, 1, "010", 2},
        {"007", 1, 1, "010", 2},
        {"007", 0, -1, "006", 2},
        {"-007", 0, 1, "-010", 3},
        {"010", 0, -9, "01777777777777777777777", 22},
        {"0x0f", 0, 1, "0x10", 3},
        {"0x0A", 0, 1, "0x0B", 3},
        {"0XAF", 0, 1, "0XB0", 3},
        {"0xfF", 0, 1, "0x100", 4},
        {"0x00", 0, -1, "0xffffffffffffffff", 17},
        {"0x1f", 1, 1, "0x20", 3},
        {"a 0x1f", 0, 1, "a 0x20", 5},
        {"0x10 0x20", 5, 1, "0x10 0x21", 8},
        {"-0x10", 0, 1, "-0x11", 4},
        {"0b101", 0, 1, "0b110", 4},
        {"0b11", 0, 1, "0b100", 4},
        {"0B0", 0, -1, "0B1111111111111111111111111111111111111111111111111111111111111111", 65},
    });
}

// Seventeen hex digits keep only the low 64 bits but all of their width: "0x10000000000000000"
// reads as 0 and becomes sixteen zeros and a 1. "0b1" minus 2^63 - 1 wraps to 2^63 + 2, which sets
// the top bit and the second lowest.
TEST(Increment, SixtyFourBitLimits) {
    checkIncrements({
        // Decimal is signed: a sum outside the range, or digits that do not fit, fail.
        {"9223372036854775807", 0, 1, nullptr, 0},
        {"9223372036854775806", 0, 1, "9223372036854775807", 18},
        {"-9223372036854775807", 0, -1, "-9223372036854775808", 19},
        {"-9223372036854775807", 0, -2, nullptr, 0},
        {"9223372036854775808", 0, -1, nullptr, 0},
        {"5", 0, -kMax, "-9223372036854775802", 19},
        {"-5", 0, -kMax, nullptr, 0},
        {"-1", 0, kMax, "9223372036854775806", 18},
        // Hexadecimal, binary and octal wrap around.
        {"0xffffffffffffffff", 0, 1, "0x0000000000000000", 17},
        {"0x8000000000000000", 0, kMax, "0xffffffffffffffff", 17},
        {"0x10000000000000000", 0, 1, "0x00000000000000001", 18},
        {"01777777777777777777777", 0, 1, "00000000000000000000000", 22},
        {"0b1", 0, -kMax, "0b1000000000000000000000000000000000000000000000000000000000000010", 65},
    });
}

TEST(IncrementKeys, CtrlAAndCtrlX) {
    VimEngine e("x 9 y", 0);
    e.feed("<C-a>");
    EXPECT_EQ(e.textString(), "x 10 y");
    EXPECT_EQ(e.cursor, 3);
    // The count becomes the size of one step, 10 - 11 = -1, so the single u below takes back all
    // eleven.
    e.feed("11<C-x>");
    EXPECT_EQ(e.textString(), "x -1 y");
    e.feed("u");
    EXPECT_EQ(e.textString(), "x 10 y");
}

TEST(Repeat, ReplaysTheRecordWithANewCount) {
    Cmd dd;
    dd.op = Operator::del;
    dd.target = Cmd::Target::doubledTarget();
    VimEngine e("a\nb\nc\nd\ne", 0);
    // The record is planted without typing anything, so only the replay itself can change the text
    // or add undo steps.
    Peer::setLastCmd(e, dd);
    Peer::repeatLast(e, std::nullopt);
    EXPECT_EQ(e.textString(), "b\nc\nd\ne");
    EXPECT_EQ(Peer::undoDepth(e), 1u);
    // The given count replaces the recorded one and is stored: this deletes b and c, and the plain
    // repeat further down deletes two lines again, which empties the text.
    Peer::repeatLast(e, 2);
    EXPECT_EQ(e.textString(), "d\ne");
    ASSERT_TRUE(Peer::lastCmd(e));
    EXPECT_EQ(Peer::lastCmd(e)->count1, 2);
    Peer::repeatLast(e, std::nullopt);
    EXPECT_EQ(e.textString(), "");
}

TEST(Repeat, WithoutARecordFails) {
    VimEngine e("abc", 0);
    Peer::repeatLast(e, std::nullopt);
    EXPECT_TRUE(e.lastCommandFailed);
    // The failure must not leave an undo step behind, or a later u would appear to do nothing.
    EXPECT_EQ(Peer::undoDepth(e), 0u);
}

TEST(Repeat, ReplaysAnInsertWithoutSimulatedTyping) {
    Cmd cw;
    cw.op = Operator::change;
    cw.target = Cmd::Target::ofMotion(Motion{MotionId::wordForward, std::nullopt});
    VimEngine e("one two", 4);
    // Guards the premise: with this flag off, the inserted text can come only from the keys stored
    // with the record.
    ASSERT_FALSE(e.simulateInsert);
    Peer::setLastCmd(e, cw, VimEngine::keysFromNotation("foo"));
    Peer::repeatLast(e, std::nullopt);
    EXPECT_EQ(e.textString(), "one foo");
    EXPECT_EQ(e.mode, Mode::normal);
    EXPECT_EQ(e.cursor, 6);
    // Replaying leaves the record equal to the original command, so it can be repeated again.
    EXPECT_EQ(Peer::lastCmd(e), cw);
}

TEST(RepeatKeys, DotCommand) {
    // A count given to the dot carries over to the next plain dot: in the first row dw removes a,
    // 3. removes b, c and d, and the last dot removes e, f and g, leaving "h".
    checkEdits({
        {"a b c d e f g h", 0, "dw3..", "h", 0},
        {"one two three", 0, "ciwfoo<Esc>w.", "foo foo three", 6},
        {"abcdef", 0, "2x.", "ef", 0},
        {"abcdef", 0, "2x3.", "f", 0},
        {"ab\ncd", 0, "3ix<Esc>j0.", "xxxab\nxxxcd", 8},
        {"a\nb", 0, "Ax<Esc>j.", "ax\nbx", 4},
        {"a\nb", 0, "ox<Esc>.", "a\nx\nx\nb", 4},
    });
}

// A failed repeat leaves no undo step, so u undoes the change before it; a repeat that runs
// but changes nothing keeps its step, and u undoes that.
TEST(RepeatKeys, OnlyAFailedRepeatLeavesNoUndoStep) {
    // The "guu" row shows the kept step: guu gives "ab", the dot rewrites the same "ab", and u
    // undoes only the dot, so the text stays "ab" and does not return to "Ab".
    checkEditsPastFailures({
        {"aa\nbb\ncc\ndd", 0, "jjJ.u", "aa\nbb\ncc\ndd", 6},
        {"Ab", 0, "guu.u", "ab", 0},
        {"ab", 1, "rx.u", "ax", 1}, // the second r writes the x already there
        {"Ab", 0, "vlu.u", "ab", 0},
    });
}

// What . remembers after a command that did less than asked, or nothing.
TEST(RepeatKeys, RecordAfterShortenedOrFailedCommands) {
    // Had the failed 3. stored its count, the last dot in the "rx3.l." row would ask for three
    // characters where one is left and fail, giving "xb" instead of "xx".
    checkEditsPastFailures({
        // 5J from the fourth of five lines joins two; . joins two as well.
        {"a\nb\nc\nd\ne", 6, "5Jgg.", "a b\nc\nd e", 1},
        {"a\nb\nc\nd\ne\nf", 6, "5Jgg.", "a b c\nd e f", 3},
        // A failed 3. keeps the count 1 of the r it repeats.
        {"ab", 0, "rx3.l.", "xx", 1},
        // ~ on an empty line is not remembered: . repeats the x before it.
        {"ab\n\ncd", 0, "xj~j.", "b\n\nd", 3},
    });
}

TEST(RepeatKeys, CountReplacesTheRecordedCounts) {
    VimEngine e("a b c d e f g h", 0);
    // 2dw removes a and b. The dot then removes three words, c to e, not 2 times 3; the stored
    // count of 3 also makes the later plain dot take the last three.
    e.feed("2dw3.");
    EXPECT_EQ(e.textString(), "f g h");
    ASSERT_TRUE(Peer::lastCmd(e));
    EXPECT_EQ(Peer::lastCmd(e)->count1, 3);
    EXPECT_FALSE(Peer::lastCmd(e)->count2);
    e.feed(".");
    EXPECT_EQ(e.textString(), "");
}

TEST(RepeatKeys, VisualChangeRepeatsOverTheSameWidth) {
    VimEngine e("abcdefgh\nxyz", 0);
    e.feed("vllld");
    EXPECT_EQ(e.textString(), "efgh\nxyz");
    // The selection was four characters wide, but "xyz" has only three, so the repeat stops at the
    // end of the line.
    e.feed("j0.");
    EXPECT_EQ(e.textString(), "efgh\n");
    e.feed("u");
    EXPECT_EQ(e.textString(), "efgh\nxyz");
}

} // namespace
} // namespace KsVim
