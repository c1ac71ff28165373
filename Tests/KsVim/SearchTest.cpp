/*
 * Checks pattern search, the search and command-line prompts, and operators that take a search as
 * their target. The match tests call the search through the test peer and compare it with fixed
 * tables, with repeated single searches, or with an independent scan of the whole text, since the
 * engine reuses earlier results and reads a large text in parts. The prompt tests open a prompt,
 * feed keys and look at mode, cursor and last search. The operator tests also look at undo depth,
 * registers and the repeat record, which must change only when the search completes.
 */
#include "EngineTestPeer.hpp"
#include "KsVim/VimRegex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

namespace KsVim {
namespace {

using Peer = EngineTestPeer;

struct MatchRow {
    const char* text;
    const char* pattern;
    bool forward;
    // Searching starts beyond this character index, so a match exactly here is returned only after
    // wrapping all the way round.
    Index from;
    std::optional<Index> expected;
};

// Positions count whole characters, not bytes or code points: the emoji is one, so the a after it
// is at 2. A match may end inside a character but not start inside one, so "e" finds the accented
// e at 2 while the bare accent finds nothing. "cat dog" from 0 gives 4 because the cat at 0 is the
// starting point itself.
TEST(SearchMatch, Table) {
    const MatchRow rows[] = {
        {"foo bar foo", "foo", true, 0, 8},
        {"foo bar foo", "foo", true, 8, 0},           // wraps past the end
        {"foo bar foo", "foo", false, 8, 0},
        {"foo bar foo", "foo", false, 0, 8},          // wraps past the start
        {"x foo y", "foo", true, 2, 2},               // the only match is at from
        {"foo bar", "baz", true, 0, std::nullopt},
        {"there the other", "\\<the\\>", true, 0, 6},
        {"FOO foo", "\\cfoo", true, 4, 0},
        {"FOO foo", "foo", true, 4, 4},
        {"cat dog", "dog\\|cat", true, 0, 4},
        {"ab12", "[0-9]", true, 0, 2},
        {"ab 12", "\\s\\d", true, 0, 2},
        {"a aa aaa", "a\\{2}", true, 0, 2},
        {"a(b) ab", "(b)", true, 0, 1},              // magic mode: parentheses are literal
        {"ab\\ x ab\\", "ab\\", true, 0, 6},          // a trailing backslash is searched literally
        {"a\nb\nc", "^", true, 0, 2},
        {"ab\ncd", "$", true, 0, 2},
        {"x e\u0301 e", "\u0301", true, 0, std::nullopt}, // starts inside a character
        {"x e\u0301 e", "e", true, 0, 2},
        {"\U0001F600 a", "a", true, 0, 2},
        {"", "a", true, 0, std::nullopt},
    };
    for (const auto& row : rows) {
        VimEngine e(row.text, 0);
        EXPECT_EQ(Peer::searchMatch(e, row.pattern, row.forward, row.from), row.expected)
            << row.text << " / " << row.pattern << (row.forward ? " forward" : " backward") << " from " << row.from;
    }
}

TEST(SearchMatch, NthMatchEqualsRepeatedSearches) {
    VimEngine e("a b a b a\nb a", 0);
    for (bool forward : {true, false}) {
        for (Index from : {Index{0}, Index{3}, Index{12}}) {
            Index at = from;
            for (Index count = 1; count <= 7; ++count) {
                // Each search starts from the previous result, so after count rounds this holds
                // what one call with that count must return. The text has four matches, so counts
                // up to 7 also go round the end. The dereference relies on the pattern being
                // present.
                at = *Peer::searchMatch(e, "a", forward, at);
                EXPECT_EQ(Peer::searchMatchNth(e, "a", forward, from, count), at)
                    << (forward ? "forward" : "backward") << " from " << from << " count " << count;
            }
        }
    }
}

TEST(SearchMatch, HugeCountIndexesTheMatchList) {
    VimEngine e("a a a", 0);
    const Index huge = std::numeric_limits<Index>::max();
    // 2^63 - 2 further steps are whole rounds of the three matches: the same match as one search.
    EXPECT_EQ(Peer::searchMatchNth(e, "a", true, 0, huge), 2);
    // Going backward from the match at 0 wraps to the last one at 4, and the remaining steps again
    // come out as whole rounds.
    EXPECT_EQ(Peer::searchMatchNth(e, "a", false, 0, huge), 4);
    // A count of 0 acts like 1.
    EXPECT_EQ(Peer::searchMatchNth(e, "a", true, 0, 0), 2);
    // With no matches there is no list length to reduce the count by, so this case has to be
    // answered first.
    EXPECT_EQ(Peer::searchMatchNth(e, "z", true, 0, huge), std::nullopt);
}

// Searches after edits reuse what they found before and match again only near the edit. Every
// answer must be the one a fresh engine, matching the whole text, gives.
TEST(SearchMatch, AfterEditsAgreesWithAFreshSearch) {
    std::string text;
    // Most lines start with a two-byte letter, so byte offsets and character indexes drift apart.
    // The literal is split because a hex escape takes in every hex digit that follows, and the b
    // would otherwise become part of it.
    for (int i = 0; i < 400; ++i) text += i % 7 == 0 ? "ab ba aab\n" : "\xC3\xA9" "b a ab\n";
    VimEngine e(text, 0);
    const char* const patterns[] = {"ab", "a", "aa", "b a", "a\\|b"};
    const char* const edits[] = {"x", "lx", "hx", "w", "dd", "p", "u", "<C-r>", "Aab<Esc>", "J", "iba<Esc>", "5j", "gg", "G", "r\xC3\xA9"};
    // The fixed seed gives the same edits and probes on each run, so a reported step can be
    // reproduced.
    std::mt19937 rng(5);
    for (int step = 0; step < 600; ++step) {
        // The entries that insert text end with <Esc>, so the next edit is read as a command
        // again. Undo and redo are included because they replace text without typing.
        e.feed(edits[rng() % std::size(edits)]);
        const std::string pattern = patterns[rng() % std::size(patterns)];
        // Built from the edited text, so it holds no results from before the edit.
        VimEngine fresh(e.textString(), 0);
        for (int probe = 0; probe < 20; ++probe) {
            const bool forward = rng() % 2 == 0;
            // Near the cursor, where the edit was, and anywhere.
            const Index spread = probe % 2 == 0 ? 8 : e.characterCount() + 1;
            // Even probes fall between 4 before and 3 after the cursor, which near the start of
            // the text can be negative; the clamp brings them back to 0. The upper limit, one past
            // the last character, is a valid starting point.
            const Index from = std::clamp<Index>(
                (probe % 2 == 0 ? e.cursor - 4 : 0) + static_cast<Index>(rng() % static_cast<std::size_t>(spread)), 0,
                e.characterCount());
            ASSERT_EQ(Peer::searchMatch(e, pattern, forward, from), Peer::searchMatch(fresh, pattern, forward, from))
                << "step " << step << " pattern " << pattern << " from " << from;
        }
    }
}

// A search reads a large text a few lines at a time, from the cursor outwards. Its answers must
// be the ones the matches of one scan over the whole text give, for every kind of pattern: those
// that stay in a line and those that reach across lines, near matches, far ones that wrap,
// counts beyond the number of matches, empty matches at line ends and the end of the text.
TEST(SearchMatch, ReadingByStretchesAgreesWithAWholeTextScan) {
    std::string text;
    std::mt19937 rng(12);
    // The words include a letter with a combining mark, a three-byte character and a CR LF pair,
    // so bytes, UTF-16 units and characters all count differently.
    const char* const words[] = {"fox", "the", "ab", "abab", "e\xCC\x81", "\xE6\x97\xA5", "x", "FOX", "a\r\nb", "\t"};
    for (int line = 0; line < 700; ++line) {
        // Mostly short lines, some empty, a few longer than the first stretch read.
        const std::size_t n = line % 97 == 5 ? 700 : line % 13 == 0 ? 0 : rng() % 9;
        for (std::size_t w = 0; w < n; ++w) text += std::string(words[rng() % std::size(words)]) + " ";
        text += '\n';
    }
    // This is the only zebra, in a last line without a newline, so a search for it has to reach
    // the very end of the text from wherever it starts.
    text += "rare zebra";
    VimEngine e(text, 0);
    const std::vector<Character> chars = e.text.chars(0, e.text.count());
    const char* const patterns[] = {"fox", "\\<the\\>", "^", "$", "x*", "\\(ab\\)\\1", "[a-f]\\+x\\?",
                                    "^$", "e\xCC\x81", "zebra", "nowhere", "\\cfox", "a\\nb", "b\\_s*t", "\\s",
                                    // Plain text, found in the chunks without the matcher.
                                    "ab", "x", "the", "b y"};
    for (const char* pattern : patterns) {
        // The reference answers come from running the matcher directly over the whole text,
        // without the engine's search.
        const std::optional<CompiledPattern> compiled = CompiledPattern::compileVim(pattern);
        ASSERT_TRUE(compiled) << pattern;
        const Utf16Text units = Utf16Text::of(chars);
        std::vector<Index> starts;
        // Matches are reported in UTF-16 units. One that starts inside a character has no
        // character index and is dropped, as the engine must do too. The starts need to be in
        // ascending order for the binary searches below.
        for (const CompiledPattern::Match& m : compiled->findAll(units.units).matches)
            if (auto i = units.characterAt(m.whole.start)) starts.push_back(*i);
        const auto n = static_cast<Index>(starts.size());
        auto expected = [&](bool forward, Index from, Index count) -> std::optional<Index> {
            if (n == 0) return std::nullopt;
            // The first match uses up one of the count, and full rounds change nothing: with 5
            // matches and a count of 100,000, 99,999 % 5 leaves 4 further steps.
            const Index steps = (count - 1) % n;
            // Forward takes the first start greater than from, backward the last one less than
            // from, so a match at from is passed over either way. The result can be n or -1, one
            // step outside the list; the next lines wrap both.
            Index first = forward ? std::upper_bound(starts.begin(), starts.end(), from) - starts.begin()
                                  : (std::lower_bound(starts.begin(), starts.end(), from) - starts.begin()) - 1;
            if (first < 0) first = n - 1;
            // In C++ the remainder of a negative number is not positive, so n is added before the
            // second remainder. With n = 3, first = 0 and steps = 2, -2 % 3 is -2, and adding 3
            // gives index 1.
            return starts[static_cast<std::size_t>(forward ? (first % n + steps) % n : ((first - steps) % n + n) % n)];
        };
        for (int probe = 0; probe < 60; ++probe) {
            const bool forward = probe % 2 == 0;
            const Index from = static_cast<Index>(rng() % (chars.size() + 1));
            // Counts rotate between 1, a random 1 to 5, and one meant to go round many times.
            // Direction alternates separately, so each of the six combinations gets ten of the 60
            // probes.
            const Index count = probe % 3 == 0 ? 1 : probe % 3 == 1 ? 1 + static_cast<Index>(rng() % 5) : 100'000;
            VimEngine fresh(text, 0);
            ASSERT_EQ(Peer::searchMatchNth(fresh, pattern, forward, from, count), expected(forward, from, count))
                << pattern << (forward ? " forward" : " backward") << " from " << from << " count " << count;
        }
        // n after n, and a jump now and then: one engine reuses the lines it has read.
        VimEngine walker(text, 0);
        for (const bool forward : {true, false}) {
            Index at = static_cast<Index>(rng() % (chars.size() + 1));
            for (int step = 0; step < 40; ++step) {
                // Steps 12, 25 and 38 jump to a random place, which makes the walk meet stretches
                // it has read before as well as new ones.
                if (step % 13 == 12) at = static_cast<Index>(rng() % (chars.size() + 1));
                const std::optional<Index> want = expected(forward, at, 1);
                ASSERT_EQ(Peer::searchMatchNth(walker, pattern, forward, at, 1), want)
                    << pattern << (forward ? " forward" : " backward") << " from " << at << " step " << step;
                // Without a match the position stays put, and the same search is asked again until
                // the next jump.
                if (want) at = *want;
            }
        }
    }
}

TEST(SearchMatch, RunawayPatternFailsInsteadOfFreezing) {
    VimEngine e(std::string(40, 'a') + "c", 0);
    // The nested repetition can divide the 40 letters in exponentially many ways, and the missing
    // b would force the matcher to try them all. It has to give up, and that counts as a failed
    // command.
    EXPECT_EQ(Peer::searchMatch(e, "\\(a*\\)*b", true, 0), std::nullopt);
    EXPECT_TRUE(e.lastCommandFailed);

    // The same pattern typed at the prompt must also close the prompt and leave the cursor where
    // it was.
    Peer::startSearch(e, true);
    e.feed("\\(a*\\)*b<CR>");
    EXPECT_TRUE(e.lastCommandFailed);
    EXPECT_EQ(e.mode, Mode::normal);
    EXPECT_EQ(e.cursor, 0);
}

TEST(SearchPrompt, EnterMovesToTheMatch) {
    VimEngine e("foo bar\nbaz bar", 0);
    Peer::startSearch(e, true);
    EXPECT_EQ(e.mode, Mode::search);
    EXPECT_TRUE(e.hasPendingInput());
    e.feed("bar");
    EXPECT_EQ(e.pendingDescription(), "/bar");
    e.feed("<CR>");
    EXPECT_EQ(e.mode, Mode::normal);
    EXPECT_EQ(e.cursor, 4);
    EXPECT_FALSE(e.lastCommandFailed);
    // The pair holds the pattern and whether the search went forward.
    EXPECT_EQ(Peer::lastSearch(e), std::make_pair(std::string("bar"), true));
    EXPECT_EQ(Peer::curswant(e), 4);
}

TEST(SearchPrompt, NoMatchFailsAndKeepsTheCursor) {
    VimEngine e("foo bar", 2);
    Peer::startSearch(e, true);
    e.feed("zzz<CR>");
    EXPECT_TRUE(e.lastCommandFailed);
    EXPECT_EQ(e.mode, Mode::normal);
    EXPECT_EQ(e.cursor, 2);
    // The failed pattern still becomes the last search.
    EXPECT_EQ(Peer::lastSearch(e), std::make_pair(std::string("zzz"), true));
}

TEST(SearchPrompt, EmptyPatternReusesTheLastInTheNewDirection) {
    VimEngine e("foo x foo y foo", 6);
    Peer::startSearch(e, false);
    // The matches are at 0, 6 and 12. Searching backward from 6 reaches 0, and the empty pattern
    // then goes forward to 6, which also changes the stored direction.
    e.feed("foo<CR>");
    EXPECT_EQ(e.cursor, 0);
    Peer::startSearch(e, true);
    e.feed("<CR>");
    EXPECT_EQ(e.cursor, 6);
    EXPECT_EQ(Peer::lastSearch(e), std::make_pair(std::string("foo"), true));

    VimEngine fresh("abc", 0);
    Peer::startSearch(fresh, true);
    // With no earlier pattern to reuse, Enter fails, and the empty pattern is not stored as the
    // last search.
    fresh.feed("<CR>");
    EXPECT_TRUE(fresh.lastCommandFailed);
    EXPECT_EQ(Peer::lastSearch(fresh), std::nullopt);
}

TEST(SearchPrompt, EditingKeys) {
    VimEngine e("a\tb", 0);
    Peer::startSearch(e, false);
    // <BS> removes the y, <Left> and <C-w> leave the pattern alone, and <Tab> adds a tab
    // character.
    e.feed("xy<BS><Left><C-w><Tab>");
    EXPECT_EQ(e.pendingDescription(), "?x\t");
    e.feed("<BS><BS>");
    EXPECT_EQ(e.mode, Mode::search);
    // The two backspaces above emptied the pattern but left the prompt open; one more on the empty
    // prompt closes it.
    e.feed("<BS>");
    EXPECT_EQ(e.mode, Mode::normal);

    Peer::startSearch(e, true);
    e.feed("b<Esc>");
    EXPECT_EQ(e.mode, Mode::normal);
    EXPECT_EQ(e.cursor, 0);
    Peer::startSearch(e, true);
    e.feed("\t<CR>");
    EXPECT_EQ(e.cursor, 1);
}

TEST(SearchPrompt, VisualModeExtendsAndEscReturns) {
    VimEngine e("abc def", 0);
    e.mode = Mode::visual;
    e.anchor = 0;
    Peer::startSearch(e, true);
    // Cancelling goes back to the mode the prompt was opened from, here visual, with the cursor
    // unmoved.
    e.feed("f<Esc>");
    EXPECT_EQ(e.mode, Mode::visual);
    EXPECT_EQ(e.cursor, 0);
    Peer::startSearch(e, true);
    e.feed("def<CR>");
    EXPECT_EQ(e.mode, Mode::visual);
    EXPECT_EQ(e.cursor, 4);
    // The search moves only the cursor; the anchor stays at 0, so the selection grows to the first
    // character of the match.
    EXPECT_EQ(e.selection(), (VimEngine::Selection{0, 4}));
}

TEST(SearchOperator, DeleteUpToTheMatchIsOneUndoStep) {
    VimEngine e("foo bar baz bar", 0);
    e.feed("d/bar");
    EXPECT_EQ(e.mode, Mode::search);
    // The operator waits while the pattern is typed, and no undo step may exist until Enter runs
    // it.
    EXPECT_EQ(Peer::undoDepth(e), 0u);
    e.feed("<CR>");
    EXPECT_EQ(e.textString(), "bar baz bar");
    EXPECT_EQ(e.mode, Mode::normal);
    EXPECT_EQ(e.cursor, 0);
    EXPECT_EQ(Peer::undoDepth(e), 1u);
    EXPECT_EQ(e.registerText(U'"'), "foo ");
    ASSERT_TRUE(Peer::lastCmd(e));
    EXPECT_EQ(Peer::lastCmd(e)->op, Operator::del);
    // The record names the motion to the next match, not the typed pattern, so a repeat goes by
    // the last search.
    EXPECT_EQ(Peer::lastCmd(e)->target, Cmd::Target::ofMotion(Motion{MotionId::searchNext, std::nullopt}));
    EXPECT_FALSE(Peer::lastCmd(e)->count1);
}

TEST(SearchOperator, RepeatDeletesToTheNextMatchAndUndoRestores) {
    VimEngine e("foo bar baz bar", 0);
    e.feed("d/bar<CR>");
    // The cursor is on "bar" at 0 in "bar baz bar", so the repeat deletes up to the next match at
    // 8. Each delete is its own undo step, hence the two u below.
    e.feed(".");
    EXPECT_EQ(e.textString(), "bar");
    e.feed("uu");
    EXPECT_EQ(e.textString(), "foo bar baz bar");
}

TEST(SearchOperator, CancelledOrFailedSearchLeavesNoTrace) {
    // The four ways out are <Esc>, a backspace on the empty prompt, a pattern without a match, and
    // erasing the pattern followed by one backspace more.
    for (const char* keys : {"d/<Esc>", "d/<BS>", "d/zzz<CR>", "d/ba<BS><BS><BS>"}) {
        VimEngine e("foo bar", 0);
        e.feed(keys);
        EXPECT_EQ(e.mode, Mode::normal) << keys;
        EXPECT_EQ(e.textString(), "foo bar") << keys;
        EXPECT_EQ(Peer::undoDepth(e), 0u) << keys;
        // A waiting delete left behind here could be carried out by the next, unrelated search.
        EXPECT_FALSE(Peer::hasSearchPendingCmd(e)) << keys;
        EXPECT_FALSE(Peer::lastCmd(e)) << keys;
    }
}

TEST(SearchOperator, YankLeavesHistoryAndRepeatRecordAlone) {
    VimEngine e("foo bar", 0);
    e.feed("y/bar<CR>");
    EXPECT_EQ(e.textString(), "foo bar");
    EXPECT_EQ(e.registerText(U'0'), "foo ");
    EXPECT_EQ(Peer::undoDepth(e), 0u);
    EXPECT_FALSE(Peer::lastCmd(e));
}

TEST(SearchOperator, ChangeRecordsWithTheInsert) {
    VimEngine e("foo bar foo bar", 0);
    e.simulateInsert = true;
    e.feed("c/bar<CR>X<Esc>");
    EXPECT_EQ(e.textString(), "Xbar foo bar");
    // After the first change w moves to "foo" at 5, and the dot replaces the text up to the next
    // "bar" with the recorded X.
    e.feed("w.");
    EXPECT_EQ(e.textString(), "Xbar Xbar");
}

TEST(CommandLine, PromptFromVisualMode) {
    VimEngine e("abc def", 5);
    e.mode = Mode::visual;
    e.anchor = 2;
    Peer::startCommandLine(e, "'<,'>");
    EXPECT_EQ(e.mode, Mode::command);
    // Opening the command line from visual mode moves the cursor from 5 to the start of the
    // selection, which here is the anchor.
    EXPECT_EQ(e.cursor, 2);
    EXPECT_EQ(e.pendingDescription(), ":'<,'>");
    e.feed("<BS><Left>");
    EXPECT_EQ(e.pendingDescription(), ":'<,'");
    // Unlike the search prompt, cancelling the command line ends in normal mode even when it was
    // opened from visual mode.
    e.feed("<Esc>");
    EXPECT_EQ(e.mode, Mode::normal);
    EXPECT_EQ(e.pendingDescription(), "");
}

TEST(CommandLine, BackspaceOnEmptyAndEnter) {
    VimEngine e("abc", 0);
    Peer::startCommandLine(e, "");
    EXPECT_EQ(e.pendingDescription(), ":");
    EXPECT_TRUE(e.hasPendingInput());
    e.feed("<BS>");
    EXPECT_EQ(e.mode, Mode::normal);
    Peer::startCommandLine(e, "");
    // Only the mode and the pending state are checked here: Enter must close the prompt and leave
    // no input waiting.
    e.feed("x<Tab><CR>");
    EXPECT_EQ(e.mode, Mode::normal);
    EXPECT_FALSE(e.hasPendingInput());
}

// Plain text looked for in the chunks before any matcher runs: absent text fails at once, and
// text whose last letter carries a mark is still found by the matcher.
TEST(Search, PlainTextAbsentOrInsideClusters) {
    // In the third row the b carries a mark and "ab" is still found at 2, since the match starts
    // on a whole character. In the last row the mark sits between a and b, so the two letters are
    // not adjacent and the search fails. That literal is split to keep the b out of the hex
    // escape.
    const struct {
        const char* text;
        const char* keys;
        Index cursor;
        bool fails;
    } rows[] = {
        {"one two three", "/zqx<CR>", 0, true},
        {"one two three", "/thr<CR>", 8, false},
        {"x ab\xcc\x81 y", "/ab<CR>", 2, false},
        {"x a\xcc\x81"
         "b y",
         "/ab<CR>", 0, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.text) + " " + r.keys);
        VimEngine e(r.text, 0);
        // The keys go in one at a time through handle, and the checks run after the last one.
        for (const Key& k : VimEngine::keysFromNotation(r.keys))
            e.handle(k);
        EXPECT_EQ(e.cursor, r.cursor);
        EXPECT_EQ(e.lastCommandFailed, r.fails);
    }
}

} // namespace
} // namespace KsVim
