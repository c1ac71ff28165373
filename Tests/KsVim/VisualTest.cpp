#include "EngineCase.hpp"

#include <gtest/gtest.h>

using namespace KsVim;

TEST(Visual, SpanOfBothModes) {
    VimEngine e("ab\ncd", 0);
    e.feed("V");
    EXPECT_EQ(e.selection(), (VimEngine::Selection{0, 1}));
    e.feed("<Esc>vj");
    EXPECT_EQ(e.mode, Mode::visual);
    EXPECT_EQ(e.selection(), (VimEngine::Selection{0, 3}));
    e.feed("d");
    EXPECT_EQ(e.textString(), "d"); // [0, 4): the newline between the lines goes too
}

// Expected values as the real Vim gives them (its shiftwidth set to 4 with expandtab).
TEST(Visual, Commands) {
    const EditRow rows[] = {
        {"abc", 1, "vd", "ac", 1},
        {"abc", 2, "vd", "ab", 1},
        {"ab\ncd", 0, "vjd", "d", 0},
        {"ab\ncd\nef", 0, "Vjd", "ef", 0},
        {"a\nb", 2, "Vd", "a", 0},
        {"ab\ncd", 1, "vD", "cd", 0},
        {"ab\ncd", 1, "vX", "cd", 0},
        {"abc", 0, "vlx", "c", 0},
        {"ab\ncd", 0, "vjrx", "xx\nxd", 0},
        {"a\nb\nc", 0, "VJ", "a b\nc", 1},
        {"a\n  b\nc", 0, "VjgJ", "a  b\nc", 1},
        {"a\nb\nc", 0, "VjjJ", "a b c", 3},
        {"a\nb", 2, "VJ", "a\nb", 2, Mode::normal, true},
        {"a\nb", 0, "Vj>", "    a\n    b", 4},
        {"a", 0, "V3>", "            a", 12},
        {"        a", 8, "V<", "    a", 4},
        {"Hello", 0, "v$~", "hELLO", 0},
        {"Hello", 0, "vlU", "HEllo", 0},
        {"HELLO", 1, "vlu", "HelLO", 1},
        {"abc", 0, "vlcX<Esc>", "Xc", 0},
        {"ab\ncd", 1, "vCz<Esc>", "z\ncd", 0},
        {"abc\ndef", 1, "vjSz<Esc>", "z", 0},
        {"abc", 0, "vly", "abc", 0},
        {"abc", 2, "vhy", "abc", 1},
        {"ab\ncd", 1, "vjY", "ab\ncd", 0},
        {"abc", 0, "vlo", "abc", 0, Mode::visual},
        {"abc", 0, "vv", "abc", 0},
        {"abc", 0, "vV", "abc", 0, Mode::visualLine},
        {"abc", 0, "VV", "abc", 0},
        {"abc", 0, "Vv", "abc", 0, Mode::visual},
        {"ab", 1, "v<Esc>", "ab", 1},
        {"abc", 0, "vlsX<Esc>", "Xc", 0},
        {"ab\ncd", 0, "vRz<Esc>", "z\ncd", 0},
        {"abc def", 6, "v?b<CR>d", "a", 0},
        {"abcd", 1, "vlOd", "ad", 1},
        {"ab\ncd", 4, "vkd", "a", 0},
    };
    for (const auto& r : rows)
        checkEdit(r);
}

TEST(Visual, TextObjects) {
    const EditRow rows[] = {
        {"foo bar baz", 0, "viwd", " bar baz", 0},
        {"foo bar", 0, "viwiwd", "bar", 0},
        {"foo bar", 0, "Viwd", " bar", 0},
        {"f(a(bc)d)", 4, "vi(d", "f(a()d)", 4},
        {"f(a(bc)d)", 4, "vi(i(d", "f()", 2},
        {"x \"abc\" y", 4, "vi\"d", "x \"\" y", 3},
        {"x \"abc\" y", 4, "vi\"i\"d", "x  y", 2},
        {"a\n\nb\nc\n\nd", 0, "vipd", "\nb\nc\n\nd", 0},
        {"a\na\n\nb\nc\n\nd", 0, "vipipd", "b\nc\n\nd", 0},
        {"abc", 1, "vi(d", "abc", 1, Mode::visual, true},
        // An empty pair: from before it both brackets; from on it the pair around it, or nothing.
        {"x () y", 0, "vi(d", "x  y", 2},
        {"x{}y", 1, "vi}", "x{}y", 1, Mode::visual, true},
        {"x{}y", 2, "vi}", "x{}y", 2, Mode::visual, true},
        {"a{{}}b", 3, "vi}d", "a{}b", 2},
        {"x{a}{}y", 4, "vi}d", "x{}{}y", 2},
    };
    for (const auto& r : rows)
        checkEdit(r);
}

// A failed command leaves the cursor where the next command can act: on a character, at the
// start of the selection as Vim leaves it, and a failed object leaves the selection untouched.
TEST(Visual, FailedCommandsLeaveAUsableState) {
    checkEditsPastFailures({
        {"ab", 0, "v$J", "ab", 0, Mode::normal, true},
        {"ab", 0, "v$gJ", "ab", 0, Mode::normal, true},
        {"ab", 0, "V<End>J", "ab", 0, Mode::normal, true},
        {"abcd", 2, "v$Jx", "abd", 2},
        {"abcd", 1, "vlgJr-", "a-cd", 1},
        {"ab", 0, "v$JX", "ab", 0}, // X at the line start has nothing before it
        {"last word", 5, "Va]", "last word", 5, Mode::visualLine, true},
        {"last word", 5, "Va]d", "", 0},
        {"one\ntwo", 1, "Vi(", "one\ntwo", 1, Mode::visualLine, true},
        {"one\ntwo", 1, "Vi(jd", "", 0},
    });
}

TEST(Visual, PutOverSelection) {
    VimEngine e("abc", 1);
    e.setUnnamedRegister("xy", false);
    e.feed("vp");
    EXPECT_EQ(e.textString(), "axyc");
    EXPECT_EQ(e.cursor, 2);
    EXPECT_EQ(e.unnamedRegister(), (Register{"b", false}));

    VimEngine big("abc", 1);
    big.setUnnamedRegister("xy", false);
    big.feed("vP");
    EXPECT_EQ(big.textString(), "axyc");
    EXPECT_EQ(big.unnamedRegister(), (Register{"xy", false}));

    // Lines over the last line land after the line that becomes the last.
    VimEngine last("a\nb", 2);
    last.setUnnamedRegister("x\ny", true);
    last.feed("Vp");
    EXPECT_EQ(last.textString(), "a\nx\ny");
    EXPECT_EQ(last.cursor, 2);

    VimEngine only("only", 0);
    only.setUnnamedRegister("x\ny", true);
    only.feed("Vp");
    EXPECT_EQ(only.textString(), "x\ny");
    EXPECT_EQ(only.cursor, 0);

    VimEngine middle("a\nb\nc", 2);
    middle.setUnnamedRegister("x", true);
    middle.feed("Vp");
    EXPECT_EQ(middle.textString(), "a\nx\nc");

    // Lines over a characterwise selection split the line around them.
    VimEngine split("abc", 1);
    split.setUnnamedRegister("x", true);
    split.feed("vp");
    EXPECT_EQ(split.textString(), "a\nx\nc");

    VimEngine twice("abc", 1);
    twice.setUnnamedRegister("xy", false);
    twice.feed("v2p");
    EXPECT_EQ(twice.textString(), "axyxyc");

    // An empty register still deletes the selection, and says the put failed.
    VimEngine empty("abc", 1);
    empty.feed("vp");
    EXPECT_EQ(empty.textString(), "ac");
    EXPECT_TRUE(empty.lastCommandFailed);
}

TEST(Visual, RepeatAndUndo) {
    const EditRow rows[] = {
        {"abc", 1, "vd0.", "c", 0},
        {"abcdefgh", 0, "vlllde.", "efg", 2},
        {"a\nb\nc\nd", 0, "Vjdj.", "c", 0},
        {"a\nb", 0, "V>j.", "    a\n    b", 10},
        {"abc abc", 0, "vlrx4l.", "xxc xxc", 4},
        {"abc", 0, "vldu", "abc", 1}, // back where the cursor stood when the change began
        {"abc", 0, "vlyu", "abc", 0}, // the yank left no undo step
    };
    for (const auto& r : rows)
        checkEdit(r);

    // A repeated Visual change undoes in one step for the text.
    VimEngine e("abcdef", 0);
    e.feed("vld");
    e.feed(".");
    EXPECT_EQ(e.textString(), "ef");
    e.feed("u");
    EXPECT_EQ(e.textString(), "cdef");
}

TEST(Visual, CommandLineAndReselect) {
    VimEngine e("abc def", 2);
    e.feed("vl:");
    EXPECT_EQ(e.mode, Mode::command);
    EXPECT_EQ(e.pendingDescription(), ":'<,'>");
    EXPECT_EQ(e.cursor, 2);
    e.feed("<Esc>");
    EXPECT_EQ(e.mode, Mode::normal);
    e.feed("0gv");
    EXPECT_EQ(e.mode, Mode::visual);
    EXPECT_EQ(e.selection(), (VimEngine::Selection{2, 3}));
    e.feed("d");
    EXPECT_EQ(e.textString(), "abdef");

    // o does not change the remembered selection; gv after it still has the old ends.
    VimEngine o("abcdef", 1);
    o.feed("vly");
    o.feed("4lvho<Esc>gv");
    EXPECT_EQ(o.selection(), (VimEngine::Selection{1, 2}));
}

TEST(Visual, SearchExtendsSelection) {
    VimEngine e("abc def ghi", 0);
    e.feed("v/gh<CR>");
    EXPECT_EQ(e.mode, Mode::visual);
    EXPECT_EQ(e.cursor, 8);
    e.feed("/zz<Esc>");
    EXPECT_EQ(e.mode, Mode::visual);
    e.feed("d");
    EXPECT_EQ(e.textString(), "hi");
}
