#include "EngineCase.hpp"

#include <gtest/gtest.h>

using namespace KsVim;

namespace {

std::optional<Register> unnamed(const VimEngine& e) { return e.unnamedRegister(); }

} // namespace

TEST(Operators, DeleteOverMotions) {
    checkEdits({
        {"foo bar", 0, "dw", "bar", 0},
        {"foo bar baz", 0, "d2w", "baz", 0},
        {"foo bar baz", 0, "2dw", "baz", 0},
        {"foo bar baz", 0, "2d2w", "", 0},
        {"foo\nbar", 0, "dw", "\nbar", 0}, // the word goes, the line stays
        {"foo bar\nbaz", 4, "dw", "foo \nbaz", 3},
        {"a\n\nb", 2, "dw", "a\nb", 2}, // an empty line is removed whole
        {"foo bar", 6, "dw", "foo ba", 5},
        {"foo bar\nbaz", 6, "dw", "foo ba\nbaz", 5}, // at a line end: never the newline
        {"foo bar", 6, "de", "foo ba", 5},
        {"foo bar", 2, "db", "o bar", 0},
        {"abc", 2, "dl", "ab", 1},
        {"abc", 0, "dh", "abc", 0}, // an empty range, not a failure
        {"abc\ndef", 1, "d$", "a\ndef", 0},
        {"abc\ndef", 1, "d0", "bc\ndef", 0},
        {"a\nb\nc", 2, "dj", "a", 0},
        {"a\nb\nc", 2, "dk", "c", 0},
        {"a\nb\nc", 0, "dk", "a\nb\nc", 0, Mode::normal, true},
        {"a\nb\nc", 2, "dG", "a", 0},
        {"a\nb\nc", 2, "dgg", "c", 0},
        {"a\nb\n\nc", 0, "d}", "\nc", 0},            // a whole paragraph: linewise
        {"ab\ncd\n\ne", 1, "d}", "a\n\ne", 0},        // from inside a line: characterwise
        {"ab\ncd", 0, "d}", "", 0},                   // to the text end: inclusive
        {"  foo\nbar\n", 2, "d}", "", 0},            // starts at the first non-blank
        {"x  foo\nbar baz", 3, "d/", "x  foo\nbar baz", 3, Mode::search}, // vim-skip: the prompt supplies the range
    });
}

TEST(Operators, DoubledLineOperators) {
    checkEdits({
        {"a\nb", 2, "dd", "a", 0},
        {"a", 0, "dd", "", 0},
        {"a\n  b\nc", 0, "dd", "  b\nc", 2},
        {"a\nb\nc", 4, "3dd", "a\nb\nc", 4, Mode::normal, true},
        {"a\nb\nc", 2, "3dd", "a", 0},
        {"a\nb\nc", 2, "d3d", "a", 0},
        {"a\nb\nc\nd", 0, "2dd", "c\nd", 0},
        {"  abc\ndef", 2, "ccX<Esc>", "X\ndef", 0},
        {"abc", 1, "cc<Esc>", "", 0},
        {"aBc", 0, "g~~", "AbC", 0},
        {"aBc", 2, "g~g~", "AbC", 0},
        {"aBc\nx", 0, "gUU", "ABC\nx", 0},
        {"  aBc", 0, "guu", "  abc", 2}, // vim-skip: a linewise case change lands on the first non-blank
        {"Hello", 0, "g??", "Uryyb", 0},
    });
}

TEST(Operators, ChangeWordRule) {
    checkEdits({
        {"foo bar", 0, "cwX<Esc>", "X bar", 0},
        {"foo bar", 2, "cwX<Esc>", "foX bar", 2},
        {"foo bar", 0, "c2wX<Esc>", "X", 0},
        {"foo.bar baz", 0, "cWX<Esc>", "X baz", 0},
        {"foo   bar", 3, "cwX<Esc>", "fooXbar", 3}, // on blanks cw acts as dw
        {"a\n\nb", 2, "cwX<Esc>", "a\nX\nb", 2},    // an empty line keeps its newline
        {"foo bar", 0, "ceX<Esc>", "X bar", 0},
        {"abc", 1, "clX<Esc>", "aXc", 1},
    });
    VimEngine e("foo bar", 0);
    e.feed("cw");
    EXPECT_EQ(e.mode, Mode::insert);
    EXPECT_EQ(e.cursor, 0);
    EXPECT_EQ(unnamed(e), (Register{"foo", false}));
}

TEST(Operators, RegistersOfDeletesAndYanks) {
    VimEngine e("foo bar\nbaz", 0);
    e.feed("dw");
    EXPECT_EQ(unnamed(e), (Register{"foo ", false}));
    e.feed("dd");
    EXPECT_EQ(unnamed(e), (Register{"bar", true}));
    e.feed("\"_dd");
    EXPECT_EQ(e.textString(), "");
    EXPECT_EQ(unnamed(e), (Register{"bar", true})); // the black hole keeps the register
    EXPECT_EQ(e.registerText(Character(U'0')), std::nullopt);

    VimEngine y("abc\ndef", 1);
    y.feed("yw");
    EXPECT_EQ(y.registerText(Character(U'0')), "bc");
    y.feed("\"ayy");
    EXPECT_EQ(y.registerText(Character(U'a')), "abc");
    EXPECT_EQ(unnamed(y), (Register{"abc", true}));
    EXPECT_EQ(y.textString(), "abc\ndef");
}

TEST(Operators, YankCursor) {
    checkEdits({
        {"abc\ndef", 1, "yj", "abc\ndef", 1},
        {"abc\ndefgh", 7, "yk", "abc\ndefgh", 2},
        {"abc\ndef", 2, "yb", "abc\ndef", 0},
        {"abc def", 2, "yw", "abc def", 2},
        {"a\nb\nc", 4, "ygg", "a\nb\nc", 0},
    });
    // An undo history is not touched by a yank.
    VimEngine e("abc", 0);
    e.feed("yw");
    EXPECT_EQ(EngineTestPeer::undoDepth(e), 0u);
}

TEST(Operators, ShiftLines) {
    checkEdits({
        {"\tx", 0, ">>", "            x", 12},
        {"  x", 0, "<<", "x", 0},
        {"x\ny", 0, ">j", "    x\n    y", 4},
        {"x\n\ny", 0, "3>>", "    x\n\n    y", 4}, // empty lines are left alone
        {"  \nx", 0, ">>", "      \nx", 5},     // a line of blanks is re-indented
        {"x\ny\nz", 2, "2<<", "x\ny\nz", 2},
        {"x", 0, "5>>", "x", 0, Mode::normal, true}, // vim-skip: a count past the last line fails
    });
    checkEdits({{"\tx", 0, ">>", "\t    x", 5}, {"      x", 0, ">>", "\t  x", 3}}, 4, true);
    checkEdits({{"x", 0, ">>", "x", 0}}, 0, false); // vim-skip: a zero width shifts nothing
}

// A shift over many lines reads their indents in one pass: it must leave each line as a shift of
// that line alone does, for indents of spaces, tabs, both in either order, and blank lines.
TEST(Operators, ShiftOfManyLinesAsEachLineAlone) {
    const char* const lines[] = {"\t x", "  \tx", "", "   ", "x", "\t\t", "        y", "\t    z", "    \t w"};
    std::string text;
    for (int i = 0; i < 45; ++i)
        text += std::string(i ? "\n" : "") + lines[i % std::size(lines)];
    for (const bool tabs : {false, true}) {
        for (const char* shift : {">", "<"}) {
            SCOPED_TRACE(std::string(shift) + (tabs ? " with tabs" : " with spaces"));
            VimEngine all(text, 0);
            VimEngine each(text, 0);
            for (VimEngine* e : {&all, &each}) {
                e->useTabs = tabs;
                e->shiftWidth = 4;
            }
            all.feed(std::string(":%") + shift + "<CR>");
            for (int i = 0; i < 45; ++i)
                each.feed(std::string(shift) + shift + "j");
            EXPECT_EQ(all.textString(), each.textString());
        }
    }
}

TEST(Operators, JoinLines) {
    checkEdits({
        {"foo\n    bar", 0, "J", "foo bar", 3},
        {"foo \nbar", 0, "J", "foo bar", 4},
        {"foo\n)", 0, "J", "foo)", 3},
        {"foo\n  bar", 0, "gJ", "foo  bar", 3},
        {"foo \n\nbar", 0, "3J", "foo  bar", 4},
        {"\nbar", 0, "J", "bar", 0},
        {"foo\n", 0, "J", "foo", 2},
        {"a\nb\nc\nd", 0, "3J", "a b c\nd", 3},
        {"a\nb\nc\nd", 4, "5J", "a\nb\nc d", 5},
        {"a\nb", 2, "J", "a\nb", 2, Mode::normal, true},
        {"a\nb", 2, "3J", "a\nb", 2},
        {"a\nb", 2, "gJ", "a\nb", 2, Mode::normal, true},
    });
}

TEST(Operators, CaseTransforms) {
    checkEdits({
        {"Hello, World", 0, "g?$", "Uryyb, Jbeyq", 0},
        // A mapping longer than one character is not written (Vim's gU writes "SS").
        {"stra\u00dfe", 0, "gU$", "STRA\u00dfE", 0},   // vim-skip: the text keeps its length
        {"stra\u00dfe", 0, "gU$gu$", "stra\u00dfe", 0}, // vim-skip: as above
        {"\u00df", 0, "~", "\u00df", 0},
        {"\ufb01x", 0, "g~$", "\ufb01X", 0}, // vim-skip: the ligature's "FI" is two characters
        {"\u01f0", 0, "gU$", "J\u030c", 0}, // vim-skip: one character with its mark, written whole
        {"\u03a3\u0391\u03a3", 0, "gu$", "\u03c3\u03b1\u03c3", 0}, // vim-skip: per character, no final sigma
        {"abc def", 4, "gUb", "ABC def", 0},
        {"abc def", 0, "g~w", "ABC def", 0},
        {"ab\ncd", 1, "gUj", "AB\nCD", 0}, // vim-skip: as guu
        {"\u00e9t\u00e9", 0, "gU$", "\u00c9T\u00c9", 0},
    });
}

TEST(Operators, UndoStepsOfOperators) {
    VimEngine e("foo bar baz", 0);
    e.feed("dwdw");
    EXPECT_EQ(e.textString(), "baz");
    e.feed("u");
    EXPECT_EQ(e.textString(), "bar baz");
    e.feed("u");
    EXPECT_EQ(e.textString(), "foo bar baz");
    EXPECT_EQ(EngineTestPeer::undoDepth(e), 0u);

    // A change that changed nothing leaves no undo step, and a failed one none either.
    VimEngine f("abc", 0);
    f.feed("dh");
    f.feed("3dd");
    EXPECT_EQ(EngineTestPeer::undoDepth(f), 0u);

    // The operator waiting for a search prompt takes no snapshot yet.
    VimEngine g("foo bar", 0);
    g.feed("d/");
    EXPECT_EQ(g.mode, Mode::search);
    EXPECT_EQ(EngineTestPeer::undoDepth(g), 0u);
}

TEST(Operators, ChangeIsOneUndoStepWithItsInsert) {
    VimEngine e("foo bar", 0);
    e.simulateInsert = true;
    e.feed("cwxyz<Esc>");
    EXPECT_EQ(e.textString(), "xyz bar");
    EXPECT_EQ(EngineTestPeer::undoDepth(e), 1u);
    e.feed("u");
    EXPECT_EQ(e.textString(), "foo bar");
    EXPECT_EQ(e.cursor, 0);
}

// Every command on the shapes that hide off-by-one reads: an empty text, a lone newline, an
// empty last line, a cursor on the final newline, a line of blanks.
TEST(Operators, EdgeBuffersStayConsistent) {
    const char* texts[] = {"", "\n", "abc\n", "a\n\n", " \t", "x", "\n\nx"};
    const char* keys[] = {
        "dd", "3dd", "dw", "de", "db", "dge", "d}", "d{", "d)", "d(", "d$", "d0", "dl", "dh", "dj", "dk", "dG",
        "dgg", "cwx<Esc>", "ccx<Esc>", "cex<Esc>", "yy", "yw", "y}", ">>", "<<", "3>>", "g~~", "gUw", "g?}", "J",
        "3J", "gJ", "x", "X", "5x", "s<Esc>", "S<Esc>", "D", "C<Esc>", "rx", "3rx", "~", "5~", "o<Esc>", "O<Esc>",
        "A<Esc>", "I<Esc>", "a<Esc>", "w", "b", "e", "ge", "W", "B", "E", "gE", "}", "{", ")", "(", "%", "*", "#",
        "G", "gg", "$", "g_", "^", "|", "j", "k", "+", "-", "_", "H", "L", "M", "[(", "])", "fx", "Fx", "tx", "Tx",
        "<C-d>", "<C-u>", "<C-f>", "<C-b>", "u", "<C-r>", "ddu<C-r>",
    };
    for (const char* text : texts) {
        const Index size = static_cast<Index>(std::string(text).size());
        for (Index cursor : {Index{0}, size - 1, size}) {
            for (const char* k : keys) {
                VimEngine e(text, cursor);
                e.simulateInsert = true;
                e.feed(k);
                const std::string where = std::string("text '") + text + "' keys " + k;
                EXPECT_GE(e.cursor, 0) << where;
                EXPECT_LE(e.cursor, e.characterCount()) << where;
                if (e.mode == Mode::normal) {
                    EXPECT_EQ(e.cursor, e.text.normalClamp(e.cursor)) << where;
                }
            }
        }
    }
}
