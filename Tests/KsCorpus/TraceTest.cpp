/*
 * Tests traces, which play a scenario's tokens one at a time and record the state after each, once
 * in Vim and once in the engine. A normal trace records the cursor and the lines, a visual trace
 * the cursor, the anchor and whether the selection is linewise. The random generator is pinned
 * first, because the generated scenarios follow from its draws. After that come the scenario
 * tables, the traces themselves and the rules for steps where a difference is expected. The
 * VimTraces tests need Vim installed and work in the fixture's scratch folder.
 */
#include "KsCorpus/Trace.hpp"
#include "KsCorpus/TraceDifferences.hpp"
#include "TestSupport.hpp"

#include "KsVim/Character.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace KsCorpus;
using KsCorpusTest::VimTest;

namespace KsCorpus {
// GoogleTest finds these printers by argument-dependent lookup, so they must stay in the namespace
// of the types they print.
inline void PrintTo(const TraceStep& s, std::ostream* os) {
    *os << s.line << ":" << s.col << " [";
    for (const std::string& l : s.lines)
        *os << "\"" << printable(l) << "\" ";
    *os << "]";
}
inline void PrintTo(const VisualStep& s, std::ostream* os) {
    *os << s.description();
}
} // namespace KsCorpus

TEST(Rng, SplitMix64FirstValues) {
    Rng zero{0};
    // SplitMix64 mixes 0 to 0, so a nonzero first output from seed 0 shows that the state is
    // advanced before it is mixed.
    EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(zero.next(), 0x6E789E6AA1B965F4ULL);
    EXPECT_EQ(zero.next(), 0x06C45D188009454FULL);
    static_assert(std::uniform_random_bit_generator<Rng>);
    Rng one{1};
    EXPECT_EQ(one.next(), 0x910A2DEC89025CC1ULL);
    EXPECT_EQ(one.next(), 0xBEEB8DA1658EEC67ULL);
    EXPECT_EQ(one.next(), 0xF893A2EEFB32555EULL);
}

TEST(Rng, BoundedDraws) {
    struct Row {
        std::uint64_t seed;
        std::vector<std::uint64_t> expected; // draws below 9, 100, 78, 28, 1, 1000000007 in turn
    };
    const std::uint64_t bounds[] = {9, 100, 78, 28, 1, 1000000007};
    // One generator serves a whole row, so each value depends on the number of outputs used before
    // it. The values come from scaling, not from a remainder: the first output of seed 0 is about
    // 0.883 of the 64-bit range, and times 9 that is 7.95, giving 7. The second is about 0.4315,
    // and times 100 gives 43; a remainder could not be 43, as that output and 100 are both even.
    for (const Row& r : {Row{0, {7, 43, 2, 27, 0, 327325766}}, Row{1, {5, 74, 75, 12, 0, 762894397}}}) {
        Rng rng{r.seed};
        for (std::size_t i = 0; i < r.expected.size(); ++i)
            EXPECT_EQ(rng.below(bounds[i]), r.expected[i]) << "seed " << r.seed << " draw " << i;
    }
    // A draw below 1 is 0 and uses exactly one output.
    Rng a{42}, b{42};
    // Returning 0 without using an output would shift the later draws of the same generator, and
    // with them the scenarios it builds.
    EXPECT_EQ(a.below(1), 0u);
    b.next();
    EXPECT_EQ(a.state, b.state);
}

TEST(TraceCorpusTables, SizesAndBuiltText) {
    EXPECT_EQ(TraceCorpus::texts().size(), 9u);
    EXPECT_EQ(TraceCorpus::moves().size(), 78u);
    EXPECT_EQ(TraceCorpus::edits().size(), 103u);
    EXPECT_EQ(TraceCorpus::handWritten().size(), 17u);
    EXPECT_EQ(TraceCorpus::visualHand().size(), 6u);
    EXPECT_EQ(TraceCorpus::movementPool().size(), 28u);
    EXPECT_EQ(TraceCorpus::visualPool().size(), 37u);
    EXPECT_EQ(TraceCorpus::moves().back(), "#");
    EXPECT_EQ(TraceCorpus::edits().back(), "s\x1b");
    EXPECT_EQ(TraceCorpus::texts()[4], "příliš žluťoučký kůň\nabc\n\núpěl ďábelské ódy\nděkuji mnohokrát");
    EXPECT_EQ(TraceCorpus::handWritten().back(), (Scenario{"G-gg-column",
                                                           "abcdefghij\nab\nabcdefghij\n\nabcdefghij",
                                                           0,
                                                           7,
                                                           {"G", "gg", "j", "j", "j", "j"}}));

    const std::string& built = TraceCorpus::texts()[8];
    EXPECT_EQ(std::count(built.begin(), built.end(), '\n'), 4);
    EXPECT_EQ(built.substr(0, 16), "short\n0123456789");
    // The sum is 260 bytes. With four line feeds among them the text has five lines, and its last
    // line keeps a trailing blank.
    EXPECT_EQ(built.size(), 6u + 120u + 1u + 12u + 1u + 120u);
    EXPECT_EQ(built.back(), ' ');
}

TEST(TraceCorpusGenerators, PinnedScenarios) {
    const std::vector<Scenario> rand0 = TraceCorpus::random(3, 6, 0);
    ASSERT_EQ(rand0.size(), 3u);
    // The arguments are the number of scenarios, the steps in each and the seed. The first draw
    // picks the text: seed 0 gives 7 below 9, as pinned above, hence texts()[7] here and in the
    // visual list, while seed 1 gives 5 and so texts()[5]. Changing the order of draws, or the
    // order or size of a pool, can change these lists.
    EXPECT_EQ(rand0[0], (Scenario{"rand0", TraceCorpus::texts()[7], 0, 0, {"D", "^", "_", "P", "3_", ";"}}));
    EXPECT_EQ(
        rand0[1],
        (Scenario{"rand1", TraceCorpus::texts()[4], 2, 0, {"<CR>", "vlld", "3J", "ciwQ\x1b", "_", "5|"}}));
    EXPECT_EQ(rand0[2],
              (Scenario{"rand2", TraceCorpus::texts()[8], 1, 5, {"<BS>", "_", "2e", "3_", "j", "<Home>"}}));

    const std::vector<Scenario> move1 = TraceCorpus::movementOnly(3, 6, 1);
    EXPECT_EQ(move1[0], (Scenario{"move0", TraceCorpus::texts()[5], 3, 17, {"b", "b", "G", "+", "2j", "k"}}));
    EXPECT_EQ(move1[2], (Scenario{"move2", TraceCorpus::texts()[6], 4, 0, {"j", "e", "k", "$", "l", "2j"}}));

    const std::vector<Scenario> vis0 = TraceCorpus::visual(3, 6, 0);
    // Six steps give seven tokens, because the opening v or V comes on top of the steps asked for.
    EXPECT_EQ(vis0[0],
              (Scenario{"visual0", TraceCorpus::texts()[7], 0, 0, {"v", "k", "$", "e", "fa", "E", "("}}));
    EXPECT_EQ(vis0[1],
              (Scenario{"visual1", TraceCorpus::texts()[3], 5, 7, {"V", "10l", "o", "{", "fa", "W", ";"}}));

    EXPECT_EQ(TraceCorpus::random(3, 6, 0), rand0); // equal arguments, equal lists
    EXPECT_TRUE(TraceCorpus::random(0, 6, 0).empty());
}

TEST(TraceCorpusGenerators, ZeroStepsAndEmptyLines) {
    for (const Scenario& s : TraceCorpus::random(20, 0, 7))
        EXPECT_TRUE(s.tokens.empty());
    for (const Scenario& s : TraceCorpus::visual(20, 0, 7)) {
        ASSERT_EQ(s.tokens.size(), 1u);
        EXPECT_TRUE(s.tokens[0] == "v" || s.tokens[0] == "V");
    }
    // Every start lies inside its text; an empty line starts at column 0.
    for (const auto& list : {TraceCorpus::random(200, 1, 3), TraceCorpus::movementOnly(200, 1, 3),
                             TraceCorpus::visual(200, 1, 3)}) {
        for (const Scenario& s : list) {
            std::vector<std::string> lines;
            std::size_t start = 0;
            // The loop takes the lines that end in a line feed; the rest is added after it, even
            // when empty, so a text has at least one line.
            for (std::size_t nl; (nl = s.text.find('\n', start)) != std::string::npos; start = nl + 1)
                lines.push_back(s.text.substr(start, nl - start));
            lines.push_back(s.text.substr(start));
            ASSERT_LT(s.line, static_cast<std::int64_t>(lines.size()));
            const auto len = static_cast<std::int64_t>(
                KsVim::splitCharacters(lines[static_cast<std::size_t>(s.line)]).size());
            EXPECT_TRUE(s.col < len || (len == 0 && s.col == 0)) << s.name;
        }
    }
}

TEST(VisualStepCompare, SameAndDescription) {
    const VisualStep a{0, 3, 1, 5, false};
    EXPECT_EQ(a.description(), "v cursor 0:3 anchor 1:5");
    EXPECT_EQ((VisualStep{2, 0, 1, 9, true}).description(), "V cursor 2:0 anchor 1:9");
    EXPECT_TRUE(a.same(a));
    EXPECT_FALSE(a.same(VisualStep{0, 4, 1, 5, false}));
    EXPECT_FALSE(a.same(VisualStep{0, 3, 1, 5, true}));
    // Linewise steps are compared by their lines and mode only: columns 3 and 0, and 5 and 7, may
    // differ. The next check shows that the anchor's line still counts.
    EXPECT_TRUE((VisualStep{0, 3, 1, 5, true}).same(VisualStep{0, 0, 1, 7, true}));
    EXPECT_FALSE((VisualStep{0, 3, 1, 5, true}).same(VisualStep{0, 3, 2, 5, true}));
}

class VimTraces : public VimTest {};

TEST_F(VimTraces, NormalTracesOfHandWrittenScenarios) {
    struct Row {
        std::size_t index;
        std::vector<std::pair<std::int64_t, std::int64_t>> positions;
    };
    // The remembered column survives short and empty lines.
    const std::vector<Row> rows{
        {0, {{1, 0}, {2, 3}}},
        {3, {{1, 1}, {2, 7}, {1, 1}, {0, 7}}},
        {4, {{0, 9}, {1, 1}, {2, 12}, {1, 1}, {0, 9}}},
        {10, {{2, 2}, {1, 5}, {2, 2}, {3, 5}, {2, 2}}}, // wide characters count one column each
    };
    for (const Row& r : rows) {
        const Scenario& s = TraceCorpus::handWritten()[r.index];
        const std::optional<std::vector<TraceStep>> steps = runVimTrace(s, dir());
        ASSERT_TRUE(steps) << s.name;
        // There is one step for each token and none for the start position. Both lists are indexed
        // together below, so their lengths must agree first.
        ASSERT_EQ(steps->size(), r.positions.size()) << s.name;
        for (std::size_t i = 0; i < steps->size(); ++i) {
            EXPECT_EQ((*steps)[i].line, r.positions[i].first) << s.name << " step " << i;
            EXPECT_EQ((*steps)[i].col, r.positions[i].second) << s.name << " step " << i;
        }
    }
    EXPECT_TRUE(dirIsEmpty());
}

TEST_F(VimTraces, TokensWithBlanksQuotesAndEmptiedBuffers) {
    // The three finds go to columns 1, 2 and 4, and x then removes the backslash at 4, leaving the
    // c under the cursor. A blank lost from the end of the first token would leave a find without
    // its target.
    const Scenario s{"odd", "a \"b\\c d", 0, 0, {"f ", "f\"", "f\\", "x", "ddu", "dd"}};
    const std::optional<std::vector<TraceStep>> steps = runVimTrace(s, dir());
    ASSERT_TRUE(steps);
    ASSERT_EQ(steps->size(), 6u);
    EXPECT_EQ((*steps)[0], (TraceStep{0, 1, {"a \"b\\c d"}}));
    EXPECT_EQ((*steps)[1], (TraceStep{0, 2, {"a \"b\\c d"}}));
    EXPECT_EQ((*steps)[2], (TraceStep{0, 4, {"a \"b\\c d"}}));
    EXPECT_EQ((*steps)[3], (TraceStep{0, 4, {"a \"bc d"}}));
    // Vim keeps one empty line in an emptied buffer, so the step holds one empty string rather
    // than no lines.
    EXPECT_EQ((*steps)[5], (TraceStep{0, 0, {""}}));

    const std::optional<std::vector<TraceStep>> none = runVimTrace(Scenario{"none", "abc", 0, 2, {}}, dir());
    // A trace without tokens succeeds with an empty list; a missing optional would mean that the
    // run gave no result.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(runEngineTrace(Scenario{"none", "abc", 0, 2, {}}).empty());
}

TEST_F(VimTraces, TokensCannotChangeTheScript) {
    const std::filesystem::path marker = dir() / "marker";
    const std::string write = "call writefile(['x'], '" + marker.string() + "')";
    // Spliced raw, each of these would end a script line and run the rest as a command.
    const Scenario normal{"inject", "abc\ndef", 0, 0, {"l\n" + write + "\n", "\r" + write + "\r\"", "j"}};
    const std::optional<std::vector<TraceStep>> steps = runVimTrace(normal, dir());
    ASSERT_TRUE(steps);
    // Three steps for three tokens show that the line feeds inside them neither split a token nor
    // stopped the trace early.
    EXPECT_EQ(steps->size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(marker));

    // A lone single quote ends a single-quoted Vim string, so these tokens try that as well as
    // line feeds.
    const Scenario visual{"inject", "abc\ndef", 0, 0, {"v", "l'\n" + write + "\n'", "it's"}};
    const std::optional<std::vector<VisualStep>> vsteps = runVimVisualTrace(visual, dir());
    ASSERT_TRUE(vsteps);
    EXPECT_EQ(vsteps->size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(VimTraces, VisualTracesOfHandWrittenScenarios) {
    const Scenario& swap = TraceCorpus::visualHand()[5]; // v j l o k h o j from 1:2
    const std::optional<std::vector<VisualStep>> steps = runVimVisualTrace(swap, dir());
    ASSERT_TRUE(steps);
    // Each o swaps cursor and anchor: after v j l they are 2:3 and 1:2, and the fourth step has
    // them the other way round. The last j cannot move down, so the final two steps are equal and
    // the selection stays.
    const std::vector<VisualStep> expected{
        {1, 2, 1, 2, false}, {2, 2, 1, 2, false}, {2, 3, 1, 2, false}, {1, 2, 2, 3, false},
        {0, 2, 2, 3, false}, {0, 1, 2, 3, false}, {2, 3, 0, 1, false}, {2, 3, 0, 1, false},
    };
    EXPECT_EQ(*steps, expected);

    // Vim's records carry no mode: a scenario opened with "V" is linewise throughout.
    const Scenario& lines = TraceCorpus::visualHand()[4];
    const std::optional<std::vector<VisualStep>> vl = runVimVisualTrace(lines, dir());
    ASSERT_TRUE(vl);
    ASSERT_EQ(vl->size(), lines.tokens.size());
    for (const VisualStep& s : *vl)
        EXPECT_TRUE(s.linewise);
    EXPECT_EQ(vl->back().cursorLine, 0);
    EXPECT_EQ(vl->back().anchorLine, 1);
    EXPECT_TRUE(dirIsEmpty());
}

TEST_F(VimTraces, StartColumnAndWideCharacters) {
    // Columns are characters on both sides: the start column moves over whole characters.
    const Scenario s{"wide", "日本語テキスト", 0, 3, {"l"}};
    const std::optional<std::vector<TraceStep>> steps = runVimTrace(s, dir());
    ASSERT_TRUE(steps);
    // The start is the fourth character and l goes to the fifth, column 4. Taken as a byte offset,
    // 3 would be the second character, and l would end at column 2.
    EXPECT_EQ(*steps, (std::vector<TraceStep>{{0, 4, {"日本語テキスト"}}}));
}

TEST_F(VimTraces, DirectoryWithQuoteAndBlankInItsName) {
    const std::filesystem::path odd = dir() / "it's a dir";
    std::filesystem::create_directory(odd);
    const Scenario s{"odd-dir", "abc", 0, 1, {"l"}};
    const std::optional<std::vector<TraceStep>> steps = runVimTrace(s, odd);
    ASSERT_TRUE(steps);
    EXPECT_EQ(*steps, (std::vector<TraceStep>{{0, 2, {"abc"}}}));
    const std::optional<std::vector<VisualStep>> visual =
        runVimVisualTrace(Scenario{"odd-dir", "abc", 0, 1, {"v", "l"}}, odd);
    ASSERT_TRUE(visual);
    EXPECT_EQ(visual->back(), (VisualStep{0, 2, 0, 1, false}));
    EXPECT_TRUE(std::filesystem::is_empty(odd));
}

TEST_F(VimTraces, LinewiseComesFromTheFirstTokenInVimAndFromTheModeInTheEngine) {
    // The Esc leaves Visual mode and v starts it again characterwise. The Vim side still reports
    // linewise for all three steps, so the two traces disagree on that field once a scenario
    // changes its mode.
    const Scenario s{"leave", "one\ntwo", 0, 1, {"V", "\x1b", "v"}};
    const std::optional<std::vector<VisualStep>> vim = runVimVisualTrace(s, dir());
    ASSERT_TRUE(vim);
    for (const VisualStep& step : *vim)
        EXPECT_TRUE(step.linewise);
    const std::vector<VisualStep> engine = runEngineVisualTrace(s);
    ASSERT_EQ(engine.size(), 3u);
    EXPECT_TRUE(engine[0].linewise);
    EXPECT_FALSE(engine[1].linewise);
    EXPECT_FALSE(engine[2].linewise);
}

TEST(EngineTraces, EveryTokenEndsInNormalMode) {
    // An unfinished insert and a pending operator are both ended by the one Esc after the token.
    const Scenario s{"ends", "abc", 0, 1, {"ix", "d", "l", "ddu"}};
    const std::vector<TraceStep> steps = runEngineTrace(s);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0], (TraceStep{0, 1, {"axbc"}}));
    EXPECT_EQ(steps[1], (TraceStep{0, 1, {"axbc"}}));
    // This l is a plain move from column 1 to 2. Had the d still been pending, the two would have
    // deleted the x and left "abc".
    EXPECT_EQ(steps[2], (TraceStep{0, 2, {"axbc"}}));
    EXPECT_EQ(runEngineTrace(Scenario{"empty", "abc", 0, 0, {"dd"}}).back(), (TraceStep{0, 0, {""}}));
}

// Each known step difference applies only in the situation its rule names.
TEST(TraceDifferences, ApplyOnlyWhereTheirRuleDoes) {
    const Scenario oneLine{"s", "only one line", 0, 5, {"{"}};
    EXPECT_TRUE(knownNormalStepDifference(oneLine, 0, TraceStep{0, 5, {"only one line"}}));
    const Scenario twoLines{"s", "a\nb", 1, 0, {"{"}};
    EXPECT_FALSE(knownNormalStepDifference(twoLines, 0, TraceStep{1, 0, {"a", "b"}}));
    // The scenario has one token, so step 1 is out of range and must give false.
    EXPECT_FALSE(knownNormalStepDifference(oneLine, 1, TraceStep{0, 5, {"only one line"}})); // no such step

    const Scenario sentence{"v", "ab. cd\nef", 0, 0, {")"}};
    EXPECT_TRUE(knownVisualStepDifference(sentence, 0, VisualStep{1, 1, 0, 0, false}));  // last character
    EXPECT_TRUE(knownVisualStepDifference(sentence, 0, VisualStep{0, 6, 0, 0, false}));  // one past a line end
    EXPECT_FALSE(knownVisualStepDifference(sentence, 0, VisualStep{0, 2, 0, 0, false}));

    const Scenario tab{"v", "x\n\tab\nxyz", 1, 1, {"2j"}};
    EXPECT_TRUE(knownVisualStepDifference(tab, 0, VisualStep{1, 0, 1, 1, false}));  // on the tab, before the anchor
    EXPECT_FALSE(knownVisualStepDifference(tab, 0, VisualStep{1, 1, 1, 0, false})); // not on a tab
    EXPECT_FALSE(knownVisualStepDifference(tab, 0, VisualStep{1, 0, 0, 0, false})); // after the anchor
}
