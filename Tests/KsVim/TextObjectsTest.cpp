/*
 * Checks which stretch of text each Vim text object covers, once as a bare range and once through
 * the keys. The range tables go to checkRanges, which builds an engine for each row and asks
 * EngineTestPeer for the range without feeding keys. The key tests run whole operator commands, so
 * they also cover what an operator adds to the range, such as the newline it takes and where the
 * cursor lands. Positions are character indexes from 0, and the end of a range is exclusive.
 */
#include "EngineCase.hpp"

#include <gtest/gtest.h>

namespace KsVim {
namespace {

struct RangeRow {
    const char* text;
    Index cursor;
    bool inner;
    char32_t object;
    Index count;
    // Empty when the object is not there, which differs from an object without content, such as
    // chars(2, 2) on an empty line.
    std::optional<ObjRange> expected;
};

void checkRanges(const std::vector<RangeRow>& rows) {
    for (const auto& row : rows) {
        VimEngine e(row.text, row.cursor);
        e.cursor = row.cursor; // also positions the constructor would clamp away
        auto got = EngineTestPeer::objectRange(e, row.inner, Character(row.object), row.count);
        // The rows of a table share this one check, so the message has to spell out the row. A
        // mismatch does not stop the rows after it.
        EXPECT_EQ(got, row.expected) << "text '" << row.text << "' cursor " << row.cursor << (row.inner ? " i" : " a")
                                     << static_cast<char>(row.object) << " count " << row.count;
    }
}

constexpr auto none = std::nullopt;

ObjRange chars(Index s, Index e) {
    return ObjRange::chars(s, e);
}
// The end is that of the last line, before its newline: in "a\nb\n\nc\nd", lines(0, 3) holds a and
// b and leaves out the newline at 3.
ObjRange lines(Index s, Index e) {
    return ObjRange::lines(s, e);
}

// A run of blanks counts as a word for iw, so 3iw on "foo bar baz" is foo, the blank and bar, 0 to
// 7. aw takes the blanks after the word, or those before it when none follow: "foo bar" at 5 gives
// 3 to 7. From blanks it takes the next word too, and fails without one.
TEST(TextObjectsWord, Ranges) {
    checkRanges({
        {"foo  bar", 4, true, U'w', 1, chars(3, 5)},
        {"foo  bar", 4, false, U'w', 1, chars(3, 8)},
        {"foo bar", 0, false, U'w', 1, chars(0, 4)},
        {"foo bar", 5, false, U'w', 1, chars(3, 7)},
        {"foo bar baz", 0, true, U'w', 3, chars(0, 7)},
        {"foo bar baz", 1, false, U'w', 2, chars(0, 8)},
        {"a b", 0, false, U'w', 2, chars(0, 3)},
        {"foo.bar baz", 0, false, U'w', 1, chars(0, 3)},
        {"foo.bar baz", 0, false, U'W', 1, chars(0, 8)},
        {"foo   ", 4, false, U'w', 1, none},
        {"foo   ", 4, true, U'w', 1, chars(3, 6)},
        // Empty line: inner is empty, around takes the newline and the next word.
        {"a\n\nfoo bar", 2, true, U'w', 1, chars(2, 2)},
        {"a\n\nfoo bar", 2, false, U'w', 1, chars(2, 6)},
        {"a\n\n\nb", 2, false, U'w', 1, chars(2, 4)},
        {"a\n", 2, false, U'w', 1, chars(2, 2)},
        // On the newline of a non-empty line, or past the end.
        {"ab\ncd", 2, true, U'w', 1, none},
        // Blanks at a line end reach across lines of blanks to the next word.
        {"a  \n  \n  bc d", 1, false, U'w', 1, chars(1, 11)},
        {"a  \n", 1, false, U'w', 1, none},
        // Multi-code-point characters are one character each.
        {"e\u0301te x", 1, true, U'w', 1, chars(0, 3)},
    });
}

// Blank lines form a stretch that ip counts like a paragraph, so 3ip covers a and b, the gap, then
// c and d. ap from the gap takes the paragraph below it: lines(4, 8).
TEST(TextObjectsParagraph, Ranges) {
    checkRanges({
        {"a\nb\n\nc\nd", 0, true, U'p', 1, lines(0, 3)},
        {"a\nb\n\nc\nd", 0, false, U'p', 1, lines(0, 4)},
        {"a\nb\n\nc\nd", 4, true, U'p', 1, lines(4, 4)},
        {"a\nb\n\nc\nd", 4, false, U'p', 1, lines(4, 8)},
        {"a\nb\n\nc\nd", 0, true, U'p', 3, lines(0, 8)},
        // The last paragraph without a blank line after it takes the blank lines above.
        {"a\n\nc\nd", 3, false, U'p', 1, lines(2, 6)},
        // A line of spaces is a blank line here.
        {"a\n  \nc", 2, true, U'p', 1, lines(2, 4)},
        {"", 0, false, U'p', 1, lines(0, 0)},
    });
}

// Quotes pair up along the line, so at 9, between two strings, the text is not quoted and the
// search goes on to "b". An escaped quote does not close a string, and a last quote without a
// partner gives no object. The around form adds blanks after the string, or before it when none
// follow.
TEST(TextObjectsQuote, Ranges) {
    checkRanges({
        {"say \"a\" and \"b\" ok", 9, true, U'"', 1, chars(13, 14)},
        {"say \"a\" and \"b\" ok", 9, false, U'"', 1, chars(12, 16)},
        {"say \"a\" and \"b\" ok", 0, true, U'"', 1, chars(5, 6)},
        {"say \"a\" and \"b\" ok", 4, false, U'"', 1, chars(4, 8)},
        {"x \"a\\\"b\" y", 0, true, U'"', 1, chars(3, 7)},
        {"x \"ab\"  y", 3, false, U'"', 1, chars(2, 8)},
        {"x  \"ab\"", 4, false, U'"', 1, chars(1, 7)},
        {"x 'a' y", 3, true, U'\'', 1, chars(3, 4)},
        {"x `a` y", 0, false, U'`', 1, chars(2, 6)},
        {"\"a\" b \"", 5, true, U'"', 1, none},
        {"\"a\"\n\"b\"", 4, true, U'"', 1, chars(5, 6)},
        {"no quotes", 0, true, U'"', 1, none},
    });
}

// A count goes outward: in "f(a, (b))" at 6, one level is 6 to 7, two are 2 to 8, and three fail.
// A cursor on a bracket belongs to that pair, and outside any pair the search runs forward, even
// onto the next line. The inner range turns linewise when whole lines lie between the brackets, as
// in lines(5, 12). In "{x\n}" text follows the brace, so it stays characterwise and only drops the
// last newline.
TEST(TextObjectsBracket, Ranges) {
    checkRanges({
        {"f(a, (b))", 6, true, U'(', 1, chars(6, 7)},
        {"f(a, (b))", 6, true, U'(', 2, chars(2, 8)},
        {"f(a, (b))", 6, false, U'b', 2, chars(1, 9)},
        {"f(a, (b))", 6, true, U'(', 3, none},
        {"f(a, (b))", 8, true, U')', 1, chars(2, 8)},
        {"f(a, (b))", 1, true, U'(', 1, chars(2, 8)},
        {"a (b) c", 0, true, U'(', 1, chars(3, 4)},
        {"x\ny (a)", 0, true, U'(', 1, chars(5, 6)},
        {"a (b) c", 3, false, U'(', 1, chars(2, 5)},
        {"if {\n  a\n  b\n}", 7, true, U'{', 1, lines(5, 12)},
        {"if {\n  a\n  b\n}", 7, false, U'B', 1, chars(3, 14)},
        {"(\n  a\n  )", 3, true, U'(', 1, lines(2, 5)},
        {"{x\n}", 1, true, U'{', 1, chars(1, 2)},
        {"()", 0, true, U'(', 1, chars(1, 1)},
        {"(\n)", 0, true, U'(', 1, chars(2, 2)},
        {"a[b]c", 2, true, U']', 1, chars(2, 3)},
        {"<a<b>>", 3, false, U'<', 1, chars(2, 5)},
        {"(a", 1, true, U'(', 1, none},
        {"a)", 0, true, U'(', 1, none},
        {"(a)", 3, true, U'(', 1, none},
    });
}

TEST(TextObjectsOther, UnknownObjectsAreAbsent) {
    checkRanges({
        {"<a>b</a>", 3, true, U't', 1, none},
        {"abc", 0, true, U'x', 1, none},
    });
}

// The blanks between sentences are an object of their own for is: at 10 they are 9 to 11, while as
// adds the sentence after them, up to 20. An empty line is a sentence by itself, but an empty text
// holds none.
TEST(TextObjectsSentence, Ranges) {
    checkRanges({
        {"Hi there.  Next one.", 3, true, U's', 1, chars(0, 9)},
        {"Hi there.  Next one.", 3, false, U's', 1, chars(0, 11)},
        {"Hi there.  Next one.", 10, true, U's', 1, chars(9, 11)},
        {"Hi there.  Next one.", 10, false, U's', 1, chars(9, 20)},
        {"Hi there.  Next one.", 0, true, U's', 2, lines(0, 20)},
        // A line holding one sentence is a whole line.
        {"Hi there.\nnext", 3, false, U's', 1, lines(0, 9)},
        {"a.\n\nb.", 3, true, U's', 1, lines(3, 3)},
        {"", 0, true, U's', 1, none},
    });
}

// End to end through the keys, with the results of the real editor.
TEST(TextObjectsKeys, OperatorsOnObjects) {
    // Each row gives the text, the cursor and the keys, then the text and cursor expected
    // afterwards. The cursor may be pulled back onto a character: daw on "foo  bar" removes 3 to
    // 8, and index 3 is then past the end, so it rests at 2. A linewise delete at the end of the
    // text takes the newline before it, which is why dap leaves "a" alone.
    checkEdits({
        {"foo  bar", 4, "diw", "foobar", 3},
        {"foo  bar", 4, "daw", "foo", 2},
        {"foo bar", 0, "daw", "bar", 0},
        {"foo bar", 5, "daw", "foo", 2},
        {"  foo", 2, "daw", "  ", 1}, // the indent stays
        {"\tfoo\nbar", 1, "daw", "\t\nbar", 0},
        {"  foo bar", 2, "daw", "  bar", 2},
        {"foo bar baz", 0, "d3iw", " baz", 0},
        {"a\n\nfoo bar", 2, "daw", "a\n bar", 2},
        {"Hi there.  Next one.", 3, "dis", "  Next one.", 0},
        {"Hi there.  Next one.", 3, "das", "Next one.", 0},
        {"Hi there.\nnext", 3, "das", "next", 0},
        {"x \"a\\\"b\" y", 0, "di\"", "x \"\" y", 3},
        {"x \"ab\"  y", 3, "da\"", "x y", 2},
        {"f(a, (b))", 6, "di(", "f(a, ())", 6},
        {"f(a, (b))", 6, "d2i(", "f()", 2},
        {"if {\n  a\n  b\n}", 7, "di{", "if {\n}", 5},
        {"x\ny (a)", 0, "di(", "x\ny ()", 5},
        {"(\n  a\n  )", 3, "di(", "(\n  )", 4},
        {"a\nb\n\nc\nd", 0, "dap", "c\nd", 0},
        {"a\n\nc\nd", 3, "dap", "a", 0},
        {"a\n  \nc", 2, "dip", "a\nc", 2},
        {"a b", 0, "d2aw", "", 0},
    });
}

// The objects are missing for different reasons: t names none here, aw has no word after the
// blanks, and there is no bracket to find.
TEST(TextObjectsKeys, MissingObjectFailsAndKeepsText) {
    for (const char* keys : {"dit", "daw", "di("}) {
        VimEngine e("foo   ", 4);
        e.feed(keys);
        EXPECT_EQ(e.textString(), "foo   ") << keys;
        // The unchanged text alone could not tell a failed command from one that had nothing to
        // delete.
        EXPECT_TRUE(e.lastCommandFailed) << keys;
    }
}

} // namespace
} // namespace KsVim
