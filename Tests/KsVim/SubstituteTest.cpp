#include "EngineCase.hpp"

#include <gtest/gtest.h>

using namespace KsVim;

// Expected values as the real Vim gives them, except where noted.
TEST(Substitute, PatternsFlagsAndDelimiters) {
    const ExRow rows[] = {
        {"hello world world", 0, "s/world/there/", "hello there world", 0},
        {"hello world world", 0, "s/world/there/g", "hello there there", 0},
        {"foo o\nxx\n  bo", 0, "%s/o/0/g", "f00 0\nxx\n  b0", 11},
        {"a/b", 0, "s#a/b#x#", "x", 0},
        {"a/b", 0, "s/a\\/b/x/", "x", 0},
        {"a#b", 0, "s#a\\#b#x#", "x", 0},
        {"Aa", 0, "s/A/b/ig", "bb", 0},
        {"Aa", 0, "s/A/b/gi", "bb", 0},
        {"aA", 0, "s/A/b/i", "bA", 0},
        {"aA", 0, "s/\\cA/b/", "bA", 0},
        {"a(b", 0, "s/(/x/", "axb", 0},
        {"abab", 0, "s/b", "aab", 0},
        {"abab", 0, "s/b/", "aab", 0},
        {"aaa", 0, "s/a/b/cn", "baa", 0}, // no confirmation, no count-only mode
        // Once a line has had a match, none is made at its end.
        {"abc", 0, "s/x*/-/g", "-a-b-c", 0},
        {"aaa", 0, "s/a*/-/g", "-", 0},
        {"abc", 0, "s/b*/-/g", "-a-c", 0},
        {"abc", 0, "s/c*/-/g", "-a-b-", 0},
        {"abc", 0, "s/$/-/g", "abc-", 0},
        {"", 0, "s/x*/-/g", "-", 0},
        {"x1\nx2\nx3", 0, "2,3s/x/y/", "x1\ny2\ny3", 6},
        {"abc", 0, "s/x/y/", "abc", 0, true},
        {"abc", 0, "s", "abc", 0, true},
        {"abc", 0, "s /a/b/", "abc", 0, true},
        {"abc", 0, "s1a1b1", "abc", 0, true},
        {"abc", 0, "s//X/", "abc", 0, true},
        // A pattern that does not compile is matched as the text typed.
        {"xa\\y", 0, "s/a\\", "xy", 0},
    };
    for (const auto& r : rows)
        checkEx(r);
}

TEST(Substitute, ReplacementEscapes) {
    const ExRow rows[] = {
        {"ab", 0, "s/\\(a\\)\\(b\\)/\\2\\1/", "ba", 0},
        {"ab", 0, "s/a/&&/", "aab", 0},
        {"ab", 0, "s/a/\\0\\0/", "aab", 0},
        {"ab", 0, "s/\\(a\\)\\|\\(b\\)/[\\2]/g", "[][b]", 0},
        {"ab", 0, "s/a/\\9/", "b", 0},
        {"abc", 0, "s/\\(b\\)/\\12/", "ab2c", 0},
        {"abc", 0, "s/b/\\&/", "a&c", 0},
        {"abc", 0, "s/b/\\t/", "a\tc", 0},
        {"abc", 0, "s/b/\\\\/", "a\\c", 0},
        {"abc", 0, "s/b/x\\/", "ax/c", 0},
        {"abc", 0, "s#b#x\\", "ax\\c", 0},
        {"abc", 0, "s/b/\\u/", "auc", 0}, // no case escapes
        {"abc", 0, "s/b/~/", "a~c", 0},
        {"a\nb", 0, "s/a/\\n/", std::string("\0\nb", 3), 0},
        {"a, b, c", 0, "s/, /\\r/g", "a\nb\nc", 4},
        {"a, b, c\nd, e", 0, "%s/, /\\r/g", "a\nb\nc\nd\ne", 8},
        {"a, b, c\nd, e", 0, "s/, /\\r/g", "a\nb\nc\nd, e", 4},
        {"ab\ncd", 0, "%s/$/\\r/", "ab\n\ncd\n", 7},
    };
    for (const auto& r : rows)
        checkEx(r);
}

TEST(Substitute, CarriageReturnsOfTheTextStay) {
    // A lone CR and a CR LF character in a line are text, not line breaks.
    checkEx({"a\rb", 0, "s/b/c/", "a\rc", 0});
    checkEx({"a\r\nb", 0, "s/b/c/", "a\r\nc", 0});
    checkEx({"a\rb", 0, "s/b/\\r/", "a\r\n", 3});
    checkEx({"a\rb", 0, "s/a\\rb/&&/", "a\rba\rb", 0}); // a CR the match brings along stays text
    checkEx({"a\rb", 0, "s/$/!/", "a\rb!", 0});             // nor does $ stop at it
    VimEngine e("x\r\ny\nz", 0);
    runExLine(e, "%s/z/w/");
    EXPECT_EQ(e.textString(), "x\r\ny\nw");
    EXPECT_EQ(e.text.lineCount(), 2);
}

TEST(Substitute, LastSearchBothWays) {
    VimEngine e("foo bar foo", 0);
    e.feed("/bar<CR>");
    runExLine(e, "s//X/");
    EXPECT_EQ(e.textString(), "foo X foo");

    VimEngine n("foo x foo\nfoo", 0);
    runExLine(n, "s/foo/bar/");
    EXPECT_EQ(n.textString(), "bar x foo\nfoo");
    n.feed("n");
    EXPECT_EQ(n.cursor, 6);
    n.feed("n");
    EXPECT_EQ(n.cursor, 10);
}

TEST(Substitute, UnicodeCharacters) {
    checkEx({"e\u0301te", 0, "s/e/a/g", "a\u0301ta", 0});
    checkEx({"x\U0001F600y", 0, "s/y/z/", "x\U0001F600z", 0});
    checkEx({"\u00e9t\u00e9", 0, "s/\u00e9/E/g", "EtE", 0});
}

TEST(Substitute, UndoIsOneStep) {
    VimEngine e("a\na\na", 0);
    runExLine(e, "%s/a/b/");
    EXPECT_EQ(e.textString(), "b\nb\nb");
    EXPECT_EQ(EngineTestPeer::undoDepth(e), 1u);
    e.feed("u");
    EXPECT_EQ(e.textString(), "a\na\na");
}

// Plain text found without the matcher gives what the matcher gives for the same pattern written
// as a class ("[a]b"): over a text of many chunks, with matches that run across a chunk's end,
// lines without a match, a replacement that is longer, shorter or empty, and a range.
TEST(Substitute, PlainTextAsTheMatcherFindsIt) {
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += i % 7 == 3 ? "\n" : i % 5 == 0 ? "abab ab\n" : "xa b ab aaab the fox\n";
    text += "ab";
    struct Row {
        const char* range;
        const char* pattern;
        const char* asClass;
        const char* replacement;
        const char* flags;
    };
    const Row rows[] = {
        {"%", "ab", "[a]b", "X", "g"},        {"%", "ab", "[a]b", "", "g"},
        {"%", "ab", "[a]b", "longer", ""},    {"%", "a", "[a]", "bb", "g"},
        {"10,300", "fox", "[f]ox", "-", "g"}, {"%", "b ab", "[b] ab", "Q", "g"},
        {"%", "aa", "[a]a", "a", "g"},        {"%", "ab", "[a]b", "YZ", "g"},
        {"%", "b ab", "[b] ab", "1234", ""},
    };
    for (const Row& r : rows) {
        const std::string tail = std::string("/") + r.replacement + "/" + r.flags;
        SCOPED_TRACE(std::string(r.range) + "s/" + r.pattern + tail);
        VimEngine plain(text, 0);
        VimEngine matched(text, 0);
        runExLine(plain, std::string(r.range) + "s/" + r.pattern + tail);
        runExLine(matched, std::string(r.range) + "s/" + r.asClass + tail);
        EXPECT_FALSE(plain.lastCommandFailed);
        EXPECT_EQ(plain.textString(), matched.textString());
        EXPECT_EQ(plain.cursor, matched.cursor);
        plain.feed("u");
        EXPECT_EQ(plain.textString(), text);
    }
}

// A line where matching runs out of time stops the whole command: the lines changed before it
// are put back, the command fails, and no undo step is left.
TEST(Substitute, RunawayLinePutsBackTheLinesBefore) {
    const std::string text = "xab\nab ab\n" + std::string(40, 'a') + "c\nab";
    VimEngine e(text, 0);
    runExLine(e, "%s/\\(a*\\)*b/X/g");
    EXPECT_TRUE(e.lastCommandFailed);
    EXPECT_EQ(e.textString(), text);
    EXPECT_EQ(EngineTestPeer::undoDepth(e), 0u);
}

TEST(Global, Commands) {
    const ExRow rows[] = {
        {"\nx\n\n\ny\n", 0, "g/^$/d", "x\ny", 2},
        {"ax\nb\ncx\nd", 0, "v/x/d", "ax\ncx", 3},
        {"ax\nb\ncx\nd", 0, "g!/x/d", "ax\ncx", 3},
        {"ax\nb\ncx\nd", 0, "vglobal/x/d", "ax\ncx", 3},
        {"aa\nb\na", 0, "g/a/s/a/b/", "ba\nb\nb", 5},
        {"a\nb\nc", 0, "g/a", "a\nb\nc", 0},
        {"a\nb\nc", 4, "g/b/", "a\nb\nc", 2},
        {"x\ny\nx", 0, "g/x/normal Ay", "xy\ny\nxy", 6},
        {"x1\nx2\nx3\nx4", 0, "2,3g/x/d", "x1\nx4", 3},
        {"x1\nx2", 0, "g/x/t$", "x1\nx2\nx1\nx2", 9},
        {"x1\ny\nx2", 0, "g/x/m$", "y\nx1\nx2", 5},
        {"c\nb\na", 0, "g/^/m0", "a\nb\nc", 0},
        {"x1\nx2\nx3\nx4\nx5", 0, "g/x/j", "x1 x2\nx3 x4\nx5", 12, true},
        {"a,b\nc\nd,e", 0, "g/,/s/,/\\r/", "a\nb\nc\nd\ne", 8},
        {"x\nx\nx", 0, "g/x/.,+1d", "x", 0, true},
        {"a\nb", 0, "g/zzz/d", "a\nb", 0},
        {"a\nb", 0, "g", "a\nb", 0, true},
        {"a\nb", 0, "g//d", "a\nb", 0, true},
        {"a/b\nc", 0, "g/\\//d", "c", 0},
        {"a\nb", 0, "g/a/sort", "a\nb", 0, true},
        {"ab\nb\nab", 0, "g/a/g/b/s/b/c/", "ac\nc\nac", 5},
    };
    for (const auto& r : rows)
        checkEx(r);
}

TEST(Global, UndoAndMarksAcrossNormal) {
    VimEngine e("x\nx\nx\ny", 0);
    runExLine(e, "g/x/d");
    EXPECT_EQ(e.textString(), "y");
    EXPECT_EQ(EngineTestPeer::undoDepth(e), 1u);
    e.feed("u");
    EXPECT_EQ(e.textString(), "x\nx\nx\ny");

    // Keys that delete lines carry the marks along: every marked line is still visited.
    VimEngine n("x\nx\nx\ny", 0);
    runExLine(n, "g/x/normal dd");
    EXPECT_EQ(n.textString(), "y");

    // :normal keys that swap a line with the next keep the marks with their lines.
    VimEngine s("a\nb\nc", 0);
    runExLine(s, "g/a/normal ddp");
    EXPECT_EQ(s.textString(), "b\na\nc");

    // An ex line typed through :normal moves the marks once, not twice.
    VimEngine x("a1\nb\na2\na3\nc", 0);
    runExLine(x, "g/a/normal :d<CR>");
    EXPECT_EQ(x.textString(), "b\nc");
}

TEST(Global, DeleteInOnePassMatchesLineByLine) {
    // ":g/x/d" runs as one pass; ":g/x/.d" takes the line-by-line road. Both must agree.
    const char* texts[] = {"x\nx\nx",     "a\nx1\nb\nx2", "x1\na\n  b\nx2", "x\n",
                           "a\nx\n\nx\n", "\n\nx\n\n",    "a\nb",           "  ax\n\tb\ncx\n  d"};
    for (const char* t : texts) {
        for (const char* cmd : {"g/x/", "v/x/", "g/^$/"}) {
            SCOPED_TRACE(std::string("text '") + t + "' command '" + cmd + "'");
            VimEngine fast(t, 2);
            VimEngine slow(t, 2);
            runExLine(fast, std::string(cmd) + "d");
            runExLine(slow, std::string(cmd) + ".d");
            EXPECT_EQ(fast.textString(), slow.textString());
            EXPECT_EQ(fast.cursor, slow.cursor);
            EXPECT_EQ(fast.unnamedRegister(), slow.unnamedRegister());
            EXPECT_EQ(EngineTestPeer::undoDepth(fast), EngineTestPeer::undoDepth(slow));
            fast.feed("u");
            EXPECT_EQ(fast.textString(), t);
        }
    }
}

TEST(Global, OnePassCommandsMatchLineByLine) {
    // ":g/x/>" and the like run as one pass; with a "." range the command takes the line-by-line
    // road. Both must leave the same text, cursor, failure, undo step and last pattern.
    const char* texts[] = {"x\nx\nx",    "  ax (x)\n\tbx  \n\ncx\n)dx\n  ex", "a\nx1\n\n  x2\n)x\nb",
                           "x\n\n  \nx", "e\xcc\x81x\nxe\nx e\xcc\x81",       "ax\r\nbx\n\tx x x",
                           "a\nb"};
    const char* globals[] = {"g/x/", "v/x/", "g/./", "g/^/", "g/x$/"};
    const char* commands[] = {">",      ">>",      "<",      "j",        "j!", "s/x/yy/", "s/x/Y/g",
                              "s/x//g", "s/zz/q/", "s/ /_/", "s/x/-/ g", "m0", "m $",     "t ."};
    for (const char* t : texts) {
        for (const char* g : globals) {
            for (const char* cmd : commands) {
                SCOPED_TRACE(std::string("text '") + t + "' command '" + g + cmd + "'");
                VimEngine fast(t, 1);
                VimEngine slow(t, 1);
                runExLine(fast, std::string(g) + cmd);
                runExLine(slow, std::string(g) + "." + cmd);
                EXPECT_EQ(fast.textString(), slow.textString());
                EXPECT_EQ(fast.cursor, slow.cursor);
                EXPECT_EQ(fast.desiredColumn(), slow.desiredColumn());
                EXPECT_EQ(fast.lastCommandFailed, slow.lastCommandFailed);
                EXPECT_EQ(EngineTestPeer::undoDepth(fast), EngineTestPeer::undoDepth(slow));
                EXPECT_EQ(EngineTestPeer::lastSearch(fast), EngineTestPeer::lastSearch(slow));
                fast.feed("u");
                EXPECT_EQ(fast.textString(), t);
            }
        }
    }
}

TEST(Global, LinesMarkedWithoutTheMatcher) {
    // ".", "^", "$" and plain text mark their lines without the matcher; the same patterns in a
    // group go through it. Lines of characters of several code points and a CR are among them.
    const char* texts[] = {"x\n\nab x\n  \nxab", "e\xcc\x81\n\ne\nab\r\n\xe2\x80\xa8", "\n\n", "ab"};
    const std::pair<const char*, const char*> patterns[] = {{".", "\\(.\\)"},   {"^", "\\(^\\)"},
                                                            {"$", "\\($\\)"},   {"e", "\\(e\\)"},
                                                            {"ab", "\\(ab\\)"}, {"x a", "\\(x a\\)"}};
    for (const char* t : texts) {
        for (const auto& [plain, grouped] : patterns) {
            for (const char* g : {"g", "v"}) {
                SCOPED_TRACE(std::string("text '") + t + "' pattern '" + plain + "' " + g);
                VimEngine quick(t, 0);
                VimEngine matcher(t, 0);
                runExLine(quick, std::string(g) + "/" + plain + "/s/^/#/");
                runExLine(matcher, std::string(g) + "/" + grouped + "/s/^/#/");
                EXPECT_EQ(quick.textString(), matcher.textString());
                EXPECT_EQ(quick.cursor, matcher.cursor);
                EXPECT_EQ(quick.lastCommandFailed, matcher.lastCommandFailed);
            }
        }
    }
}
