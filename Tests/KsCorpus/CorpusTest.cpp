/*
 * Checks the texts, start positions and key sequences that comparisons with Vim are built from,
 * and the functions that turn keys into Vim strings and positions into offsets. The lists are
 * first pinned by size and by chosen entries, then checked against each other, and the recorded
 * cases are run through the engine. The expected results of those cases are stored with them, and
 * none of these tests calls runVim.
 */
#include "KsCorpus/Corpus.hpp"
#include "KsCorpus/Oracle.hpp"
#include "TestSupport.hpp"

#include "KsVim/Character.hpp"

#include <gtest/gtest.h>

using namespace KsCorpus;

namespace {

// Empty pieces are kept: "" gives one empty line, and "ab\n" gives "ab" and "". Dropping them
// would shift the number of each line after an empty one.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        out.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) return out;
        start = nl + 1;
    }
}

// The cast matters where char is signed: a UTF-8 byte such as 0xe6 would be negative there, so
// below 0x20, and Japanese text would count as control characters.
bool hasControlCharacter(const std::string& s) {
    for (char ch : s)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) return true;
    return false;
}

} // namespace

TEST(CorpusTables, SizesAndEnds) {
    EXPECT_EQ(Corpus::texts().size(), 3u);
    EXPECT_EQ(Corpus::starts().size(), 3u);
    EXPECT_EQ(Corpus::motions().size(), 51u);
    EXPECT_EQ(Corpus::operators().size(), 163u);
    EXPECT_EQ(Corpus::proseTexts().size(), 2u);
    EXPECT_EQ(Corpus::proseStarts().size(), 2u);
    EXPECT_EQ(Corpus::extended().size(), 439u);
    EXPECT_EQ(Corpus::knownDifferences().size(), 31u);
    EXPECT_EQ(vimTokens().size(), 19u);

    // The ends of each list, and the entries with escapes, show the literals came across whole.
    EXPECT_EQ(Corpus::texts()[1],
              "func(a, b) {\n    return (a + b)\n}\n\nnext \"quoted str\" end\n  indented line\nxy");
    EXPECT_EQ(Corpus::motions().front(), "w");
    EXPECT_EQ(Corpus::motions().back(), "?e\r");
    EXPECT_EQ(Corpus::operators().front(), "dw");
    EXPECT_EQ(Corpus::operators().back(), "yiwj\"0P");
    EXPECT_EQ(Corpus::operators()[21], "cwX\x1b");
    EXPECT_NE(std::find(Corpus::operators().begin(), Corpus::operators().end(), "dd\x12"),
              Corpus::operators().end());
    EXPECT_EQ(Corpus::extended().front(), "(");
    EXPECT_EQ(Corpus::extended().back(), "\"qyiw\"qP");
    EXPECT_NE(
        std::find(Corpus::extended().begin(), Corpus::extended().end(), ":%s/\\(a\\)\\(b\\)/\\2\\1/g\r"),
        Corpus::extended().end());
    EXPECT_EQ(Corpus::starts()[2].back(), (Position{5, 3}));
    EXPECT_EQ(Corpus::proseStarts()[1].size(), 10u);
    EXPECT_EQ(Corpus::knownDifferences().at("d/o\rp"), "operator + search then p");
    EXPECT_TRUE(Corpus::knownDifferences().contains("v2iwd"));
}

TEST(CorpusTables, EveryStartLiesInsideItsText) {
    // Texts and their starts are paired by index, so unequal lengths must stop the test before the
    // loop reads past the shorter list.
    ASSERT_EQ(Corpus::allTexts().size(), Corpus::allStarts().size());
    for (std::size_t t = 0; t < Corpus::allTexts().size(); ++t) {
        const std::vector<std::string> ls = lines(Corpus::allTexts()[t]);
        for (const Position& p : Corpus::allStarts()[t]) {
            // This must stop the test, because the line number is used as an index next. Columns
            // count characters, not bytes, and an empty line allows only column 0.
            ASSERT_LT(p.line, static_cast<std::int64_t>(ls.size())) << "text " << t;
            const auto len = static_cast<std::int64_t>(
                KsVim::splitCharacters(ls[static_cast<std::size_t>(p.line)]).size());
            EXPECT_TRUE(p.col < len || (len == 0 && p.col == 0))
                << "text " << t << " at " << p.line << ":" << p.col;
        }
    }
}

TEST(CorpusTables, KnownDifferencesAreCorpusSequences) {
    const auto& all = Corpus::allSequences();
    // An entry whose keys are in no list could never apply to a case of the cross product, and a
    // typing error in it would go unnoticed.
    for (const auto& [keys, reason] : Corpus::knownDifferences())
        EXPECT_NE(std::find(all.begin(), all.end(), keys), all.end()) << keys;
}

TEST(CorpusTables, CrossProductCoversEveryStartAndSequence) {
    const std::vector<Case> cases = Corpus::crossProduct();
    std::size_t starts = 0;
    for (const auto& list : Corpus::allStarts())
        starts += list.size();
    EXPECT_EQ(starts, 46u);
    EXPECT_EQ(cases.size(), starts * Corpus::allSequences().size());
    // The two ends pin the order as well as the content: ordinary texts come before prose, and the
    // extended sequences come last.
    EXPECT_EQ(cases.front(), (Case{Corpus::texts()[0], 0, 0, "w", std::nullopt}));
    EXPECT_EQ(cases.back(), (Case{Corpus::proseTexts()[1], 3, 3, "\"qyiw\"qP", std::nullopt}));
}

// The engine gives each recorded case the result Vim gave; the agreement run checks the same
// cases against Vim itself.
TEST(CorpusTables, RecordedCasesGiveVimsResult) {
    for (const RecordedCase& r : Corpus::recordedCases()) {
        SCOPED_TRACE("keys '" + r.c.keys + "' on '" + r.c.text + "'");
        EXPECT_EQ(r.c.delivery, Delivery::typed);
        EXPECT_EQ(runEngine(r.c), (Outcome{r.text, r.line, r.col}));
    }
    const std::vector<Case> all = Corpus::allCases();
    EXPECT_EQ(all.size(), Corpus::crossProduct().size() + Corpus::recordedCases().size());
    EXPECT_EQ(all.back(), Corpus::recordedCases().back().c);
}

struct EscapeRow {
    std::string keys;
    std::string expected;
};

TEST(VimEscape, Notation) {
    // The expected values are the inside of a double-quoted Vim string, where \<Esc> stands for a
    // key. Names match by exact case, so <C-r> gains a backslash and <c-r> stays text. Control
    // characters without a name here, such as \x12, pass through raw.
    const std::vector<EscapeRow> rows{
        {"cwX\x1b", "cwX\\<Esc>"},
        {"ddu<C-r>", "ddu\\<C-r>"},
        {"<PageDown>", "\\<PageDown>"},
        {"di<", "di<"},
        {"<<", "<<"},
        {"<x>", "<x>"},
        {"", ""},
        {"<c-r>", "<c-r>"},
        {"<C-Left>", "\\<C-Left>"},
        {"<C-x>", "\\<C-x>"},
        {"<C-xy>", "<C-xy>"},
        {"<PageDownX>", "<PageDownX>"}, // 9 characters of name: never a key
        {"\x7f<Del>", "\\<BS>\\<Del>"},
        {"a\nb\x12", "a\nb\x12"},
        {"\r\t", "\\<CR>\\<Tab>"},
        {":%s/\\<is\\>/IS/g\r", ":%s/\\\\<is\\\\>/IS/g\\<CR>"},
        {"f\"x\\", "f\\\"x\\\\"},
        {"<<Left>", "<\\<Left>"},
        {"<Esc", "<Esc"},
        {"<Left", "<Left"},
        // A quote or backslash with a combining mark after it is still escaped.
        {"f\"\u0301x", "f\\\"\u0301x"},
        {"r\\\u0301", "r\\\\\u0301"},
        {"<C-\"\u0301>", "<C-\\\"\u0301>"},
    };
    for (const EscapeRow& r : rows)
        EXPECT_EQ(vimEscape(r.keys), r.expected) << r.keys;
}

TEST(VimEscape, ScriptFormHasNoControlCharacters) {
    // Here the raw control characters become hex escapes too. Vim reads at most two digits after
    // \x, so \x0ab is a line feed and then b. The explicit length 3 keeps the NUL and the y, which
    // a plain literal would lose.
    const std::vector<EscapeRow> rows{
        {"a\nb", "a\\x0ab"},       {"dd\x12", "dd\\x12"},      {std::string("x\0y", 3), "x\\<Nul>y"},
        {"<C-\\>", "\\x1c"},       {"<C-\">x", "<C-\\\">x"},   {"<C-\n>", "<C-\\x0a>"},
        {"cwX\x1b", "cwX\\<Esc>"}, {"ddu<C-r>", "ddu\\<C-r>"}, {"<C-\\\u0301>", "<C-\\\\\u0301>"},
    };
    for (const EscapeRow& r : rows)
        EXPECT_EQ(vimScriptKeys(r.keys), r.expected) << r.keys;
    for (const std::string& keys : Corpus::allSequences()) {
        EXPECT_FALSE(hasControlCharacter(vimScriptKeys(keys))) << keys;
        if (!hasControlCharacter(vimEscape(keys))) {
            EXPECT_EQ(vimScriptKeys(keys), vimEscape(keys)) << keys;
        }
    }
}

TEST(StartOffset, CountsCharactersAndLineFeeds) {
    EXPECT_EQ(startOffset("", 0, 0), 0);
    // Three letters, two line feeds and one column make 6. In the next row two characters, a line
    // feed and one column make 4, where counting bytes would give 8.
    EXPECT_EQ(startOffset("abc\n\nde", 2, 1), 6);
    EXPECT_EQ(startOffset("日本\nab", 1, 1), 4);
    EXPECT_EQ(startOffset("ab\n", 1, 0), 3);
}
