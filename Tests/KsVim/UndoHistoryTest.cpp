#include "KsVim/UndoHistory.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace KsVim;

namespace {

using Model = std::vector<Character>;

// Characters of every kind the buffer stores: ASCII, newlines, tabs, a two-code-point cluster,
// a wide ideograph and an emoji sequence that lives on the heap.
const Character& randomCharacter(std::mt19937& rng) {
    static const std::vector<Character> pool = [] {
        std::vector<Character> p = splitCharacters("ab \t\n\n\xC3\xA9\xE4\xB8\x80");
        p.push_back(Character(std::u32string_view(U"e\u0301")));
        p.push_back(splitCharacters("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7")[0]);
        return p;
    }();
    return pool[rng() % pool.size()];
}

Model randomRun(std::mt19937& rng, std::size_t n) {
    Model m;
    for (std::size_t i = 0; i < n; ++i) m.push_back(randomCharacter(rng));
    return m;
}

bool sameAs(const Text& t, const Model& m) {
    if (t.size() != m.size()) return false;
    Index i = 0;
    bool same = true;
    t.forEachChunk(0, t.count(), [&](const Character* p, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k, ++i) same = same && p[k].identical(m[static_cast<std::size_t>(i)]);
    });
    return same;
}

Index modelLineStart(const Model& m, Index i) {
    while (i > 0 && !m[static_cast<std::size_t>(i - 1)].isNewline()) --i;
    return i;
}

Index modelLineEnd(const Model& m, Index i) {
    while (i < static_cast<Index>(m.size()) && !m[static_cast<std::size_t>(i)].isNewline()) ++i;
    return i;
}

Index modelLineIndex(const Model& m, Index i) {
    Index lines = 0;
    for (Index k = 0; k < i; ++k) lines += m[static_cast<std::size_t>(k)].isNewline() ? 1 : 0;
    return lines;
}

void checkGeometry(const Text& t, const Model& m, std::mt19937& rng, int step) {
    const auto n = static_cast<Index>(m.size());
    const Index lines = modelLineIndex(m, n) + 1;
    ASSERT_EQ(t.lineCount(), lines) << "step " << step;
    for (int probe = 0; probe < 4; ++probe) {
        const Index i = static_cast<Index>(rng() % static_cast<std::size_t>(n + 1));
        ASSERT_EQ(t.lineStart(i), modelLineStart(m, i)) << "step " << step << " at " << i;
        ASSERT_EQ(t.lineEnd(i), modelLineEnd(m, i)) << "step " << step << " at " << i;
        ASSERT_EQ(t.lineIndex(i), modelLineIndex(m, i)) << "step " << step << " at " << i;
        const Index line = static_cast<Index>(rng() % static_cast<std::size_t>(lines + 1));
        Index start = 0;
        for (Index k = 0, seen = 0; k < n && seen < line; ++k)
            if (m[static_cast<std::size_t>(k)].isNewline() && ++seen == line) start = k + 1;
        if (line >= lines) start = n;
        ASSERT_EQ(t.lineStartOfLine(line), start) << "step " << step << " line " << line;
        if (i < n) {
            ASSERT_TRUE(t.at(i).identical(m[static_cast<std::size_t>(i)])) << "step " << step;
        }
    }
    // The character that holds a byte of the text in UTF-8, and where it starts.
    std::size_t bytes = 0;
    for (const Character& c : m) bytes += c.utf8Length();
    const std::size_t byte = rng() % (bytes + 1);
    Index expected = 0;
    std::size_t held = 0;
    while (expected < n && held + m[static_cast<std::size_t>(expected)].utf8Length() <= byte)
        held += m[static_cast<std::size_t>(expected++)].utf8Length();
    std::size_t startByte = 0;
    ASSERT_EQ(t.indexAtByte(byte, startByte), expected) << "step " << step << " byte " << byte;
    ASSERT_EQ(startByte, held) << "step " << step << " byte " << byte;
}

} // namespace

// The buffer and its history against a plain vector and a plain list of copies: random edits of
// every size at random places, snapshots, undo, redo and withdrawn snapshots, checked every step.
// The texts grow to many chunks, so edits cross chunk boundaries and rebalance the tree.
TEST(TextStore, MatchesAPlainVectorUnderRandomEditsUndoAndRedo) {
    std::mt19937 rng(12);
    Text text;
    Model model;
    SnapshotStack undo;
    SnapshotStack redo;
    std::vector<Model> undoModel;
    std::vector<Model> redoModel;
    for (int step = 0; step < 6000; ++step) {
        const auto n = static_cast<Index>(model.size());
        const Index at = static_cast<Index>(rng() % static_cast<std::size_t>(n + 1));
        const int action = static_cast<int>(rng() % 20);
        if (action < 2 || (action < 3 && n > 6000)) {
            // A large erase, or a large paste while the text is small.
            if (n > 3000 || action == 2) {
                const Index to = std::min(n, at + static_cast<Index>(rng() % 2500));
                text.eraseRange(at, to);
                model.erase(model.begin() + at, model.begin() + to);
            } else {
                Model run = randomRun(rng, 1 + rng() % 900);
                text.insertText(at, Text(run));
                model.insert(model.begin() + at, run.begin(), run.end());
            }
        } else if (action < 8) {
            const Character& c = randomCharacter(rng);
            text.insertChar(at, c);
            model.insert(model.begin() + at, c);
        } else if (action < 11 && n > 0) {
            const Index to = std::min(n, at + 1 + static_cast<Index>(rng() % 4));
            text.eraseRange(at, to);
            model.erase(model.begin() + at, model.begin() + to);
        } else if (action < 13 && n > 0) {
            const Index to = std::min(n, at + static_cast<Index>(rng() % 40));
            Model run = randomRun(rng, rng() % 60);
            text.replaceRange(at, to, run);
            model.erase(model.begin() + at, model.begin() + to);
            model.insert(model.begin() + at, run.begin(), run.end());
        } else if (action < 14 && at < n) {
            const Character& c = randomCharacter(rng);
            text.setAt(at, c);
            model[static_cast<std::size_t>(at)] = c;
        } else if (action < 16) {
            // snapshot(): what undo and redo of the engine do with these stacks.
            undo.push(Snapshot{text, at}, std::move(redo));
            redo = SnapshotStack();
            undoModel.push_back(model);
            redoModel.clear();
        } else if (action < 19 && !(action < 18 ? undo : redo).empty()) {
            // undo() takes from the undo stack and keeps the present on the redo stack; redo()
            // the other way round.
            const bool back = action < 18;
            SnapshotStack& from = back ? undo : redo;
            SnapshotStack& to = back ? redo : undo;
            std::vector<Model>& fromModel = back ? undoModel : redoModel;
            std::vector<Model>& toModel = back ? redoModel : undoModel;
            Snapshot s = from.pop();
            to.push(Snapshot{std::move(text), 0});
            text = std::move(s.text);
            toModel.push_back(model);
            model = fromModel.back();
            fromModel.pop_back();
        } else if (!undo.empty()) {
            undo.popDiscard();
            undoModel.pop_back();
        }
        ASSERT_TRUE(sameAs(text, model)) << "step " << step;
        checkGeometry(text, model, rng, step);
        ASSERT_EQ(undo.size(), undoModel.size());
        if (!undo.empty()) {
            ASSERT_TRUE(sameAs(undo.top().text, undoModel.back())) << "step " << step;
            // The shared-chunk comparisons agree with plain ones.
            const Model& before = undoModel.back();
            auto all = [&](auto same) {
                if (before.size() != model.size()) return false;
                for (std::size_t k = 0; k < model.size(); ++k)
                    if (!same(before[k], model[k])) return false;
                return true;
            };
            ASSERT_EQ(undo.top().text.identical(text), all([](const Character& x, const Character& y) {
                return x.identical(y);
            })) << "step " << step;
            ASSERT_EQ(undo.top().text.equivalent(text),
                      all([](const Character& x, const Character& y) { return x == y; }))
                << "step " << step;
        }
    }
}

// Paragraph motions look for empty lines through counts kept per chunk. On a text where empty
// lines are rare and come and go with the edits (copies kept alive, as the history keeps them),
// every answer must be the one a plain scan gives.
TEST(TextStore, EmptyLinesAgreeWithAPlainScanUnderEdits) {
    std::mt19937 rng(7);
    std::string start;
    for (int i = 0; i < 300; ++i) start += "a line of text without a gap\n";
    Text text(start);
    Model model = splitCharacters(start);
    std::vector<Text> kept;
    const Character newline(U'\n');
    auto isNl = [&](Index i) { return i >= 0 && i < static_cast<Index>(model.size()) && model[static_cast<std::size_t>(i)].isNewline(); };
    for (int step = 0; step < 3000; ++step) {
        const auto n = static_cast<Index>(model.size());
        const Index at = static_cast<Index>(rng() % static_cast<std::size_t>(n + 1));
        const unsigned action = rng() % 16;
        if (action == 0) {
            text.insertChar(at, newline);
            model.insert(model.begin() + at, newline);
        } else if (action == 3) {
            // A block pasted at a line start keeps its own chunks, so the empty line it starts
            // straddles two chunks.
            const Index lineStart = modelLineStart(model, at);
            std::string block;
            for (int k = 0; k < 24; ++k) block += "\npasted words in a block";
            const Model run = splitCharacters(block);
            text.insertText(lineStart, Text(run));
            model.insert(model.begin() + lineStart, run.begin(), run.end());
        } else if (action == 5) {
            // The text of a line goes: its newline and the one before it meet.
            const Index lineStart = modelLineStart(model, at);
            const Index lineEnd = modelLineEnd(model, at);
            text.eraseRange(lineStart, lineEnd);
            model.erase(model.begin() + lineStart, model.begin() + lineEnd);
        } else if (action % 2 == 1 && at < n) {
            const Index to = std::min(n, at + 1 + static_cast<Index>(rng() % 3));
            text.eraseRange(at, to);
            model.erase(model.begin() + at, model.begin() + to);
        } else {
            Model run = splitCharacters(action == 2 ? "some words\nmore" : "xy");
            text.insertText(at, Text(run));
            model.insert(model.begin() + at, run.begin(), run.end());
        }
        if (step % 50 == 0) kept.push_back(text);
        const auto size = static_cast<Index>(model.size());
        for (int probe = 0; probe < 3; ++probe) {
            Index a = static_cast<Index>(rng() % static_cast<std::size_t>(size + 1));
            Index b = static_cast<Index>(rng() % static_cast<std::size_t>(size + 1));
            if (a > b) std::swap(a, b);
            if (probe == 0) b = size;
            std::optional<Index> after, before;
            for (Index i = std::max<Index>(a, 1); i < b && !after; ++i)
                if (isNl(i) && isNl(i - 1)) after = i;
            for (Index i = b - 1; i >= a && !before; --i)
                if (isNl(i) && (i == 0 || isNl(i - 1))) before = i;
            ASSERT_EQ(text.emptyLineAfter(a, b), after) << "step " << step << " [" << a << ", " << b << ")";
            ASSERT_EQ(text.emptyLineBefore(a, b), before) << "step " << step << " [" << a << ", " << b << ")";
        }
    }
}

TEST(TextStore, DifferencesAndSharedSuffixes) {
    struct Row {
        const char* a;
        const char* b;
        std::optional<Index> first;
        Index suffix;
    };
    const Row rows[] = {
        {"abc", "abc", std::nullopt, 3}, {"abc", "abd", 2, 0},  {"abc", "ab", 2, 0},
        {"ab", "xab", 0, 2},             {"", "a", 0, 0},       {"e\xCC\x81x", "\xC3\xA9x", 0, 1},
    };
    for (const Row& row : rows) {
        const Text a(row.a);
        const Text b(row.b);
        EXPECT_EQ(a.firstDifference(b), row.first) << row.a << " / " << row.b;
        EXPECT_EQ(a.commonSuffix(b), row.suffix) << row.a << " / " << row.b;
        // Texts that share no chunks get the least stretch that changed.
        const std::optional<Text::Change> change = a.changeTo(b);
        ASSERT_EQ(change.has_value(), row.first.has_value()) << row.a << " / " << row.b;
        if (!change) continue;
        const Index tail = std::min(row.suffix, std::min(a.count(), b.count()) - *row.first);
        EXPECT_EQ(change->from, *row.first);
        EXPECT_EQ(change->end, a.count() - tail);
        EXPECT_EQ(change->afterEnd, b.count() - tail);
    }
    // Shared chunks are skipped, and still compared right: one edit deep in a long text.
    std::string big;
    for (int i = 0; i < 20000; ++i) big += static_cast<char>('a' + i % 26);
    const Text before(big);
    Text after = before;
    after.setAt(12345, Character(U'#'));
    EXPECT_EQ(before.firstDifference(after), 12345);
    EXPECT_EQ(before.commonSuffix(after), 20000 - 12346);
    after.setAt(12345, Character(static_cast<char32_t>('a' + 12345 % 26)));
    EXPECT_FALSE(before.firstDifference(after));
    EXPECT_NE(before.version(), after.version());
}

// A line copied into a text of equal lines leaves the characters equal far beyond the copy, so
// the shared chunks and the characters bound the change differently; whatever stretch comes
// out, putting it in place must give the new text exactly.
TEST(TextStore, ChangeOfACopiedLineInARepeatingText) {
    std::string lines;
    for (int i = 0; i < 5000; ++i) lines += "The quick brown fox jumps over the lazy dog and runs away.\n";
    const Text before(lines);
    for (const Index at : {Index{59 * 20}, Index{59 * 2500}, Index{59 * 4990}}) {
        Text after = before;
        after.insertText(at, before.slice(at, at + 59));
        after.setAt(after.count() - 2, Character(U'!')); // and a second edit near the end
        const std::optional<Text::Change> change = before.changeTo(after);
        ASSERT_TRUE(change);
        Text rebuilt = before;
        rebuilt.replaceRange(change->from, change->end, after.slice(change->from, change->afterEnd));
        EXPECT_TRUE(rebuilt.identical(after)) << at;
    }
}

TEST(SnapshotStack, StashComesBackOnlyWithTheEntryThatTookIt) {
    SnapshotStack redo;
    redo.push(Snapshot{Text("redo me"), 1});
    SnapshotStack undo;
    undo.push(Snapshot{Text("a"), 0}, std::move(redo));
    std::optional<SnapshotStack> back = undo.popDiscard();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->top().text.str(), "redo me");

    SnapshotStack again;
    SnapshotStack held;
    held.push(Snapshot{Text("x"), 0});
    again.push(Snapshot{Text("b"), 0}, std::move(held));
    again.releaseTopStash();
    EXPECT_FALSE(again.popDiscard());
}
