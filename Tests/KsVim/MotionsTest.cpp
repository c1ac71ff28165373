/*
 * Runs Normal and Visual mode motions by feeding key strings to new engines and comparing where
 * the cursor ends with positions worked out by hand. Plain moves go through one shared table
 * check, which also demands that the text is unchanged and the engine is back in Normal mode.
 * Tests that depend on state kept between commands, such as the remembered column, the last
 * searched character or the search pattern, feed one engine in several steps, so the order of
 * those feeds matters. Positions count characters, not bytes: in three wide characters, a newline
 * and "abcdef", the letter a is at 4.
 */
#include "EngineTestPeer.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace KsVim;

namespace {

// A cursor move: the text stays, the cursor lands on `expected`, or the motion fails.
struct MoveRow {
    const char* text;
    Index cursor;
    const char* keys;
    Index expected;
    // Tells a motion that failed from one that succeeded without moving: both leave the cursor in
    // place, as h at column 0 and t; just before a semicolon do.
    bool fails = false;
};

void checkMoves(const std::vector<MoveRow>& rows) {
    for (const MoveRow& r : rows) {
        // A new engine for each row keeps a remembered column, find character or search pattern
        // from leaking into the next row.
        VimEngine e(r.text, r.cursor);
        e.feed(r.keys);
        const std::string where = std::string("text '") + r.text + "' cursor " + std::to_string(r.cursor) + " keys " + r.keys;
        EXPECT_EQ(e.textString(), r.text) << where;
        EXPECT_EQ(e.cursor, r.expected) << where;
        EXPECT_EQ(e.lastCommandFailed, r.fails) << where;
        EXPECT_EQ(e.mode, Mode::normal) << where;
    }
}

} // namespace

// A count that is too large is cut to what the line or text allows, so 9h from 5 reaches 0; h
// fails only when it cannot move at all. Vertical moves go by display column, and a tab covers
// eight: in "\tx" the x is in column 8, so j from it lands on 3 + 8 = 11 in the line below.
TEST(Motions, CharacterAndLineMoves) {
    checkMoves({
        {"abcdef", 5, "3h", 2},
        {"abcdef", 5, "9h", 0},
        {"abc", 0, "h", 0, true},
        {"ab\ncd", 3, "h", 3, true}, // never leaves the line
        {"abc", 2, "l", 2, true},
        {"abc", 0, "9l", 2},
        {"abc", 0, "2 ", 2},
        {"", 0, "l", 0, true},
        {"", 0, "j", 0, true},
        {"abcdef\nab\nabcdef", 4, "j", 8},
        {"abcdef\nab\nabcdef", 4, "jj", 14}, // the remembered column survives the short line
        {"abcdef\nab\nabcdef", 4, "k", 4, true},
        {"a\nb\nc", 0, "99j", 4},
        {"a\nb\nc", 4, "99k", 0},
        {"a\n\nc", 0, "j", 2}, // an empty line
        {"abcdefghij\n\tx", 9, "j", 12},
        {"\tx\nabcdefghij", 1, "j", 11},
        {"abcdefghij\n\tx", 3, "j", 11}, // column 3 lies inside the tab
        {"\u65e5\u672c\u8a9e\nabcdef", 1, "j", 6}, // wide characters take two columns
        {"abcdef\n\u65e5\u672c\u8a9e", 3, "j", 8},
        {"a\n  b\nc", 0, "+", 4},
        {"a\n  b\nc", 6, "-", 4},
        {"a\n  b\nc", 6, "+", 6, true},
        {"a\n  b\nc", 0, "2_", 4},
        {"a\n  b\nc", 6, "2_", 6, true},
        {"a\n  b\nc", 0, "<CR>", 4},
        {"abc", 2, "<BS>", 1},
    });
}

// The count of | is a display column starting at 1: 4| gives index 3, and 3| on a line that starts
// with a tab gives the tab itself, index 0. The count of $ goes down count - 1 lines first, so 2$
// fails on the last line.
TEST(Motions, LineColumns) {
    checkMoves({
        {"  abc  ", 5, "0", 0},
        {"  abc  ", 5, "^", 2},
        {"  abc  ", 0, "g_", 4},
        {"  \t", 0, "^", 2},
        {"abc\ndef", 0, "$", 2},
        {"abc\ndef", 0, "2$", 6},
        {"abc\ndef", 4, "2$", 4, true},
        {"abc\ndef", 1, "<End>", 2},
        {"abc\ndef", 5, "<Home>", 4},
        {"abcdef", 0, "4|", 3},
        {"abcdef", 3, "|", 0},
        {"abcdef", 0, "99|", 5},
        {"\tab", 2, "3|", 0},
        {"abc", 1, "gm", 1}, // vim-skip: gm stays put here
    });
}

TEST(Motions, EndOfLineColumnSticks) {
    // A failed 2$ still makes the column stick to line ends.
    VimEngine e("abc\ndefgh", 5);
    e.feed("2$");
    EXPECT_TRUE(e.lastCommandFailed);
    EXPECT_EQ(EngineTestPeer::curswant(e), kEndOfLine);
    // The cursor stayed in column 1 of the second line, so landing on 2, the last character of
    // "abc", proves that k used the stuck column and not the cursor's own.
    e.feed("k");
    EXPECT_EQ(e.cursor, 2);

    VimEngine f("abcdefghijk\nabc\nabcdefghijk", 10);
    f.feed("j");
    EXPECT_EQ(f.cursor, 14);
    // The short line holds the cursor at 12 + 2 = 14 but must not overwrite the remembered 10, or
    // the next j would stop at 18 instead of 16 + 10 = 26.
    EXPECT_EQ(EngineTestPeer::curswant(f), 10);
    f.feed("j");
    EXPECT_EQ(f.cursor, 26);
}

// An empty line counts as a word for w, b and ge but not for e: in "foo\n\nbar", w from 0 stops at
// 4, while 2e passes over it to 7.
TEST(Motions, Words) {
    checkMoves({
        {"foo bar", 0, "w", 4},
        {"foo.bar baz", 0, "w", 3},
        {"foo.bar baz", 0, "W", 8},
        {"foo\nbar", 1, "w", 4},
        {"foo\n\nbar", 0, "w", 4}, // an empty line is a word
        {"foo bar", 4, "w", 6},    // the last word goes to the last character
        {"foo bar", 6, "w", 6, true},
        {"a b c", 0, "99w", 4},
        {"ab\tc", 0, "w", 3},
        {"foo bar", 6, "b", 4},
        {"foo bar", 4, "b", 0},
        {"foo bar", 0, "b", 0, true},
        {"foo\n\nbar", 5, "b", 4},
        {"foo.bar", 6, "B", 0},
        {"foo bar", 0, "e", 2},
        {"foo bar", 2, "e", 6},
        {"foo bar", 6, "e", 6, true},
        {"foo.bar x", 0, "E", 6},
        {"foo\n\nbar", 0, "2e", 7},
        {"foo bar", 4, "ge", 2},
        {"foo bar", 0, "ge", 0, true},
        {"foo\n\nbar", 5, "ge", 4},
        {"ab cd\n\n", 7, "ge", 6}, // from the empty last line onto the empty line above
        {"ab cd\n", 6, "ge", 4},
        {"foo.bar x", 8, "gE", 6},
        {"", 0, "w", 0, true},
        {"", 0, "b", 0, true},
        {"", 0, "e", 0, true},
        {"", 0, "ge", 0, true},
    });
}

TEST(Motions, FailedWordMoveResetsColumn) {
    VimEngine e("foo bar", 6);
    e.setDesiredColumn(40);
    e.feed("w");
    EXPECT_TRUE(e.lastCommandFailed);
    // Unlike a failed 2$, which changes the remembered column to the line end, a failed w replaces
    // the planted 40 with the cursor's own column.
    EXPECT_EQ(e.desiredColumn(), 6);
}

// A count above the number of matches fails without a partial move. Repeating t or T has to pass
// the match it already stands beside: in "a;b;c;d", t; from 0 stays at 0, and the following ; goes
// to 2, before the second semicolon, instead of sticking.
TEST(Motions, FindInLine) {
    checkMoves({
        {"abcabc", 0, "fc", 2},
        {"abcabc", 0, "2fc", 5},
        {"abcabc", 0, "3fc", 0, true},
        {"abc\nc", 0, "fc", 2},
        {"abc\nxc", 0, "fx", 0, true}, // never leaves the line
        {"abcabc", 5, "Fa", 3},
        {"abcabc", 5, "Ta", 4},
        {"abcabc", 0, "tc", 1},
        {"abcabc", 0, "fc;", 5},
        {"abcabc", 0, "fc;,", 2},
        {"a;b;c;d", 0, "t;", 0},
        {"a;b;c;d", 0, "t;;", 2},
        {"a;b;c;d", 6, "T;;", 4},
        {"a;b;c;d", 6, "T;,", 6, true},
        {"abc", 0, ";", 0, true},
    });
    // The character is remembered even when the search fails.
    VimEngine e("x ab x", 5);
    e.feed("fx");
    EXPECT_TRUE(e.lastCommandFailed);
    // The 0 moves to the line start so that the repeated search has an x ahead of it; it begins
    // after the cursor, so the x at 0 is not a match.
    e.feed("0;");
    EXPECT_FALSE(e.lastCommandFailed);
    EXPECT_EQ(e.cursor, 5);
}

// % takes the first bracket at or after the cursor and gives up if that one has no partner, so "a
// ( [b]" fails although [b] is paired. [( and ]) skip balanced pairs: from 9 in "f(a, (b), c)",
// the pair at 5 and 7 is passed and the cursor lands on 1.
TEST(Motions, BracketsAndLines) {
    checkMoves({
        {"x (a [b] c)", 0, "%", 10},
        {"x (a [b] c)", 7, "%", 5},
        {"x (a [b] c)", 10, "%", 2},
        {"a ( [b]", 0, "%", 0, true},
        {"abc", 0, "%", 0, true},
        {"f(a, (b), c)", 9, "[(", 1},
        {"f(a, (b), c)", 3, "])", 11},
        {"{ { x } }", 4, "2[{", 0},
        {"{ { x } }", 4, "9[{", 0}, // ends at the last match found
        {"abc", 1, "[(", 1, true},
        {"a\n  b\nc", 0, "G", 6},
        {"a\n  b\nc", 0, "2G", 4},
        {"a\n  b\nc", 0, "99G", 6},
        {"a\n  b\nc", 6, "gg", 0},
        {"a\n  b\nc", 6, "2gg", 4},
        {"a\nb\nc", 4, "H", 0}, // vim-skip: no window without a viewport
        {"a\nb\nc", 0, "L", 4}, // vim-skip: no window without a viewport
        {"a\nb\nc", 0, "M", 2}, // vim-skip: no window without a viewport
        {"a\nb\nc", 0, "2H", 2}, // vim-skip: no window without a viewport
        {"a\nb\nc", 0, "2L", 2}, // vim-skip: no window without a viewport
    });
}

TEST(Motions, ViewportLines) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "line\n";
    text.pop_back();
    VimEngine e(text, 0);
    e.viewport = VimEngine::Viewport{5, 40};
    e.feed("L");
    EXPECT_EQ(e.cursor, 19 * 5);
    e.feed("H");
    EXPECT_EQ(e.cursor, 5 * 5);
    e.feed("M");
    EXPECT_EQ(e.cursor, 12 * 5);
}

// A full stop ends a sentence only when a blank or line end follows, after closing brackets if
// there are some, so "Mr.Smith" is not split. At the text start ( fails but { succeeds in place.
TEST(Motions, SentencesAndParagraphs) {
    checkMoves({
        {"One. Two. Three.", 0, ")", 5},
        {"One. Two. Three.", 0, "2)", 10},
        {"One. Two. Three.", 10, ")", 15}, // the last sentence goes to the last character
        {"One. Two. Three.", 15, ")", 15, true},
        {"One. Two. Three.", 8, "(", 5},
        {"One. Two. Three.", 5, "(", 0},
        {"One. Two. Three.", 0, "(", 0, true},
        {"One.) Two.", 0, ")", 6},
        {"Mr.Smith went. Next", 0, ")", 15},
        {"a\n\n\nb", 0, ")", 2},
        {"a\n\n\nb", 3, "(", 0},
        {"a\nb\n\nc\nd", 0, "}", 4},
        {"a\nb\n\nc\nd", 0, "2}", 7},
        {"a\nb\n\nc\nd", 0, "3}", 0, true},
        {"a\n\nb", 3, "}", 3, true},
        {"a\nb\n\nc", 6, "{", 4},
        {"a\nb\n\nc", 6, "2{", 0},
        {"a\nb", 0, "{", 0},
    });
}

// A step loop that ran once per unit of these counts would never finish.
TEST(Motions, HugeCountsReturnAtOnce) {
    // The largest value an Index holds, so adding even 1 to it would overflow.
    const std::string count = std::to_string(std::numeric_limits<Index>::max());
    std::string text;
    for (int i = 0; i < 200; ++i) text += "word. other word\n\n";
    for (const char* motion : {"b", "e", "ge", "w", "{", "}", "(", ")", "j", "k", "h", "l", "$", "fx", "[(", "G"}) {
        for (Index cursor : {Index{0}, static_cast<Index>(text.size() / 2), static_cast<Index>(text.size() - 1)}) {
            VimEngine e(text, cursor);
            e.feed(count + motion);
            EXPECT_EQ(e.textString(), text);
            // Only the bounds are checked, because some of these motions fail here: the text has
            // no x and no bracket.
            EXPECT_LE(e.cursor, static_cast<Index>(text.size()));
        }
    }
}

// On the last character l fails as a move, yet dl deletes that character. dw stops before the
// newline, while d5w with too few words left deletes to the text end.
TEST(Motions, OperatorVariants) {
    // Motions evaluated for an operator reach further than a cursor move.
    struct Row {
        const char* text;
        Index cursor;
        const char* keys;
        const char* expected;
    };
    const Row rows[] = {
        {"abc", 2, "dl", "ab"},
        {"foo bar", 6, "de", "foo ba"},
        {"foo\nbar", 0, "dw", "\nbar"},
        {"foo bar\nbaz", 4, "dw", "foo \nbaz"},
        {"a\n\nb", 2, "dw", "a\nb"},
        {"foo bar\nbaz", 0, "d5w", ""},
        {"a\nb\n\nc", 0, "d}", "\nc"},
        {"One. Two.", 5, "d)", "One. "},
        {"One. Two.", 0, "d(", "One. Two."},
        {"abc\ndef", 1, "d$", "a\ndef"},
        {"abc", 1, "d|", "bc"},
        {"x (a) y", 2, "d%", "x  y"},
        {"a.b", 2, "dF.", "ab"},
        {"a.b", 0, "dt.", ".b"},
    };
    for (const Row& r : rows) {
        VimEngine e(r.text, r.cursor);
        e.feed(r.keys);
        EXPECT_EQ(e.textString(), r.expected) << r.text << " / " << r.keys;
    }
}

// The result must match the input character for character as a pattern, so the backslash is
// doubled too; otherwise \e would be read as an escape.
TEST(Motions, VimLiteral) {
    EXPECT_EQ(VimEngine::vimLiteral("a.b*c[d]^$~/\\e"), "a\\.b\\*c\\[d\\]\\^\\$\\~\\/\\\\e");
    EXPECT_EQ(VimEngine::vimLiteral("plain"), "plain");
}

TEST(Motions, WordUnderCursorAndRepeatedSearch) {
    checkMoves({
        {"foo foobar foo", 0, "*", 11}, // whole words only
        {"foo foobar foo", 11, "*", 0},  // wraps around
        {"foo foobar foo", 11, "#", 0},
        {"x.y x.y", 1, "*", 6},         // the word after the full stop
        {"a.b a.b", 4, "*", 0},
        {"foo bar foo bar", 0, "*n", 0},
        {"foo bar foo bar", 0, "*N", 0},
        {"foo bar foo bar", 0, "#n", 0},
        {"a\n\nb", 2, "*", 2, true},
    });
    // A huge count on n finds its match in one pass instead of cycling.
    VimEngine e("foo bar foo bar foo", 0);
    e.feed("*");
    EXPECT_EQ(e.cursor, 8);
    e.feed(std::to_string(std::numeric_limits<Index>::max()) + "n");
    EXPECT_FALSE(e.lastCommandFailed);
    // The matches start at 0, 8 and 16, so 16 is the furthest a hit can be.
    EXPECT_LE(e.cursor, 16);
    // A second engine is needed because e already has a pattern from *, and n must fail when
    // nothing has been searched for.
    VimEngine f("abc", 0);
    f.feed("n");
    EXPECT_TRUE(f.lastCommandFailed);
}

// Visual mode lets the cursor stand on a newline or one past the last character, so w from 0 in
// "foo" reaches 3, where Normal mode stops at 2. A further w fails but leaves Visual mode on.
TEST(Motions, VisualModeReachesLineAndTextEnds) {
    struct Row {
        const char* text;
        Index cursor;
        const char* keys;
        Index expected;
        bool fails;
    };
    const Row rows[] = {
        {"foo", 0, "vw", 3, false},  // past the last character
        {"foo", 0, "vww", 3, true},
        {"foo", 2, "ve", 3, false},
        {"ab\ncd", 1, "vl", 2, false}, // onto the newline
        {"ab\ncd", 0, "v$", 2, false},
        {"ab\ncd", 0, "vj", 3, false},
        {"One. Two", 5, "v)", 8, false},
    };
    for (const Row& r : rows) {
        VimEngine e(r.text, r.cursor);
        e.feed(r.keys);
        EXPECT_EQ(e.mode, Mode::visual) << r.text << " / " << r.keys;
        EXPECT_EQ(e.cursor, r.expected) << r.text << " / " << r.keys;
        EXPECT_EQ(e.lastCommandFailed, r.fails) << r.text << " / " << r.keys;
    }
}
