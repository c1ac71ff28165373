#include "KsCorpus/Oracle.hpp"
#include "KsCorpus/OracleSupport.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace KsCorpus;
using KsCorpusTest::VimTest;

struct VimRow {
    Case c;
    Outcome expected;
};

class VimOracle : public VimTest {};

TEST_F(VimOracle, RunsCasesToTheirEndState) {
    const std::string text0 = Corpus::texts()[0];
    const std::vector<VimRow> rows{
        {{"foo bar baz", 0, 0, "dw", {}}, {"bar baz", 0, 0}},
        {{text0, 0, 5, "j", {}}, {text0, 1, 5}},
        {{text0, 3, 9, "dd", {}}, {"foo bar baz\nqux quux  corge\n", 2, 0}},
        {{"", 0, 0, "", {}}, {"", 0, 0}},
        {{"abc", 0, 1, "ix", {}}, {"axbc", 0, 1}},          // an unfinished insert ends
        {{"abc", 0, 0, "vl", {}}, {"abc", 0, 1}},           // read in Visual mode
        {{"a\"b", 0, 0, "f\"x", {}}, {"ab", 0, 1}},         // quotes in the keys
        {{"a\\b\\c", 0, 0, "f\\x", {}}, {"ab\\c", 0, 1}},   // backslashes in the keys
        {{"abc\ndef", 0, 1, "\nx", {}}, {"abc\ndf", 1, 1}}, // a line feed is Ctrl-J, a key
        {{"one two", 0, 0, "wcwX\x1b", {}}, {"one X", 0, 4}},
        {{"a b", 0, 0, "<Right><Right>x", {}}, {"a ", 0, 1}},
        {{"x", 0, 0, ":s/x/y/\r", {}}, {"y", 0, 0}},
        {{"x", 0, 0, "a|\"\x1b", {}}, {"x|\"", 0, 2}}, // a bar and a quote stay text
        {{"x", 0, 0, "r\"\u0301", {}}, {"\"\u0301", 0, 0}}, // a quote with a mark is one character
    };
    for (const VimRow& r : rows) {
        const std::optional<Outcome> o = runVim(r.c, dir());
        ASSERT_TRUE(o) << r.c.keys;
        EXPECT_EQ(*o, r.expected) << "keys " << r.c.keys;
    }
    EXPECT_TRUE(dirIsEmpty()) << "exchange files are removed after each run";
}

TEST_F(VimOracle, KeysCannotRunCommandsOrEscapeTheString) {
    const std::filesystem::path marker = dir() / "marker";
    const std::string m = marker.string();
    const std::vector<std::string> attempts{
        "\"|call writefile(['x'], '" + m + "')|\"",
        "\"\u0301|call writefile(['x'], '" + m + "')|\"\u0301", // a mark joins the quote's cluster
        "\\\u0301\"|call writefile(['x'], '" + m + "')|\"",
        "\n:call writefile(['x'], '" + m + "')\r",
        ":call writefile(['x'], '" + m + "')\r", // an ex command in the keys runs inside the buffer's Vim
        "<C-\">+writefile(['x'], '" + m + "')+<C-\">",
        ":!touch " + m + "\r", // no shell for the oracle
    };
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        std::optional<Outcome> o = runVim(Case{"abc", 0, 0, attempts[i], {}}, dir());
        EXPECT_TRUE(o) << attempts[i];
        if (attempts[i].starts_with(":call")) {
            // Keys may legitimately run ex commands; they act as Vim would, only without a shell.
            std::filesystem::remove(marker);
            continue;
        }
        EXPECT_FALSE(std::filesystem::exists(marker)) << attempts[i];
    }
}

TEST_F(VimOracle, ModelinesInTheTextAreIgnored) {
    // With modelines on, the second line would set a text width of 5 and the insert would wrap.
    const Case c{"x\n/* vim: set tw=5 fo=tcq: */", 0, 0, "A aaa bbb ccc\x1b", {}};
    const std::optional<Outcome> o = runVim(c, dir());
    ASSERT_TRUE(o);
    EXPECT_EQ(o->text, "x aaa bbb ccc\n/* vim: set tw=5 fo=tcq: */");
}

TEST_F(VimOracle, DirectoryWithQuoteInItsName) {
    const std::filesystem::path odd = dir() / "it's here";
    std::filesystem::create_directory(odd);
    const std::optional<Outcome> o = runVim(Case{"abc", 0, 0, "x", {}}, odd);
    ASSERT_TRUE(o);
    EXPECT_EQ(*o, (Outcome{"bc", 0, 0}));
    EXPECT_TRUE(std::filesystem::is_empty(odd));
}

TEST_F(VimOracle, NoResultForAMissingOrUnsafeDirectory) {
    EXPECT_FALSE(runVim(Case{"abc", 0, 0, "x", {}}, dir() / "missing"));
    EXPECT_FALSE(runVim(Case{"abc", 0, 0, "x", {}}, dir() / "line\nfeed"));
}

TEST(CursorFile, Parsing) {
    using Support::parseCursorLine;
    ASSERT_TRUE(parseCursorLine("3:0"));
    EXPECT_EQ(parseCursorLine("3:0")->line, 2);
    EXPECT_EQ(parseCursorLine("3:0")->col, 0);
    EXPECT_EQ(parseCursorLine("  1:7\n")->col, 7);
    EXPECT_TRUE(parseCursorLine("1::4")); // empty pieces are dropped
    for (const char* bad : {"", "3", "3:0:1", "a:1", "1:-1", "1:2x", ":"})
        EXPECT_FALSE(parseCursorLine(bad)) << bad;
}

TEST(EngineRun, StartPositionAndOutcomePlumbing) {
    // No keys: the outcome is the load position, mapped back to line and column.
    EXPECT_EQ(runEngine(Case{"abc\n\ndef", 2, 1, "", {}}), (Outcome{"abc\n\ndef", 2, 1}));
    EXPECT_EQ(runEngine(Case{"", 0, 0, "", {}}), (Outcome{"", 0, 0}));
    EXPECT_EQ(runEngine(Case{"日本\nab", 1, 1, "", {}}), (Outcome{"日本\nab", 1, 1}));
    EXPECT_FALSE(vimWouldAbort(Case{"abc", 0, 0, "", {}}));
}

TEST(EngineRun, UnfinishedInsertEndsVisualStays) {
    EXPECT_EQ(runEngine(Case{"abc", 0, 1, "ix", {}}), (Outcome{"axbc", 0, 1}));
    EXPECT_EQ(runEngine(Case{"abc\ndef", 0, 0, "vj", {}}), (Outcome{"abc\ndef", 1, 0}));
}

TEST(EngineRun, AbortOnlyWhenKeysRemainAfterAFailure) {
    EXPECT_FALSE(vimWouldAbort(Case{"abc", 0, 0, "lfz", {}})); // the failing find is the last key
    EXPECT_TRUE(vimWouldAbort(Case{"abc", 0, 0, "fzx", {}}));
    EXPECT_FALSE(vimWouldAbort(Case{"abc", 0, 0, "x", {}}));
}

TEST(ScratchFolder, PrivateAndRemovedWithoutFollowingLinks) {
    KsCorpus::ScratchDir outside;
    ASSERT_TRUE(outside.valid());
    const std::filesystem::path keep = outside.path() / "keep";
    std::ofstream(keep) << "x";
    std::filesystem::path inner;
    {
        KsCorpus::ScratchDir scratch;
        ASSERT_TRUE(scratch.valid());
        inner = scratch.path();
        struct stat st {};
        ASSERT_EQ(stat(inner.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        std::filesystem::create_directory_symlink(outside.path(), inner / "link");
        std::filesystem::create_directories(inner / "a" / "b");
        std::ofstream(inner / "a" / "b" / "f") << "y";
        std::filesystem::create_symlink(keep, inner / "a" / "filelink");
    }
    EXPECT_FALSE(std::filesystem::exists(inner));
    EXPECT_TRUE(std::filesystem::exists(keep));
}
